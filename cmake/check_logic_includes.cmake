# Fails when a logic source includes a toolkit or windowing header, or reaches into the Linux
# implementations or the shell: logic gets the desktop only through the platform interfaces.
#   cmake -DROOT=<src folder> -DFOLDERS=common,core,… [-DSTAMP=<file>] -P check_logic_includes.cmake
set(forbidden_regex
  "^[ \t]*#[ \t]*include[ \t]*[<\"](X11/|gtk/|gdk/|gdk-pixbuf/|webkit2/|webkit/|JavaScriptCore/|jsc/|libsoup/|atspi/|at-spi|glib|gio/|gobject/|platform/linux/|shell/)")
string(REPLACE "," ";" FOLDERS "${FOLDERS}")
set(offenders "")
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.h"
       "${ROOT}/${folder}/*.in")
  foreach(source ${sources})
    # The platform's Linux implementations are not logic.
    if(source MATCHES "/platform/linux/")
      continue()
    endif()
    file(STRINGS "${source}" lines REGEX "${forbidden_regex}")
    foreach(line ${lines})
      file(RELATIVE_PATH rel "${ROOT}" "${source}")
      string(STRIP "${line}" line)
      string(APPEND offenders "\n  ${rel}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "logic includes a platform or toolkit header (use a platform interface):${offenders}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
