#pragma once
// The pages' alert() and confirm() in dialogs of the program's own, titled "Parvolin": the web
// view's built-in ones are titled after the page's address.
#include <webkit2/webkit2.h>

namespace pv::shell {

inline constexpr const char* kDialogTitle = "Parvolin";

void use_own_script_dialogs(WebKitWebView* view);

}  // namespace pv::shell
