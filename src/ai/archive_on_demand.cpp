// The libarchive functions the model server's installer calls, resolved from the library on the
// first call rather than by the loader at start: nothing is unpacked before the first window,
// and libarchive with its compression libraries costs the start a few milliseconds.
#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

// Loaded once, on first use, by a thread-safe static. RTLD_NOW resolves every symbol at load, and
// RTLD_LOCAL keeps the library's symbols out of later global lookups. A failure is reported once
// and the null handle stays cached, so the load is never retried.
void* library() {
    static void* const handle = [] {
        void* h = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            const char* why = dlerror();
            std::fprintf(stderr, "archives cannot be unpacked: %s\n", why ? why : "libarchive.so.13 not found");
        }
        return h;
    }();
    return handle;
}

// Never dlsym with a null handle: that would search the program and find these functions.
template <class F>
F resolve(const char* name) {
    // Looks only inside the library handle; a symbol the library lacks also comes back null.
    void* lib = library();
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
}

// Returned as the error text when the library is missing, so callers that print it still get a
// message.
constexpr const char* kUnavailable = "the archive library could not be loaded";

}  // namespace

// A function-local static, so each wrapper looks up its symbol on its first call only; decltype of
// the header's declaration gives the pointer type with the exact signature.
#define PV_REAL(name) static const auto real = resolve<decltype(&::name)>(#name)

extern "C" {

// These extern "C" definitions carry the header's names, so callers link to them and never to
// libarchive; when the library is missing, the constructors return null, just as libarchive does
// when it cannot allocate.
struct archive* archive_read_new(void) {
    PV_REAL(archive_read_new);
    return real ? real() : nullptr;
}
struct archive* archive_write_disk_new(void) {
    PV_REAL(archive_write_disk_new);
    return real ? real() : nullptr;
}
// Must always return text, because callers print it after a failed call.
const char* archive_error_string(struct archive* a) {
    PV_REAL(archive_error_string);
    return real ? real(a) : kUnavailable;
}

// The rest take an archive or an entry, which exist only once the library is loaded.
#define PV_FORWARD_INT(name, ...)                                   \
    {                                                               \
        PV_REAL(name);                                              \
        return real ? real(__VA_ARGS__) : ARCHIVE_FATAL;            \
    }

// Each forwarder returns ARCHIVE_FATAL when the library or symbol is missing, the same code
// libarchive uses for unrecoverable errors.
int archive_read_free(struct archive* a) PV_FORWARD_INT(archive_read_free, a)
int archive_read_support_filter_gzip(struct archive* a) PV_FORWARD_INT(archive_read_support_filter_gzip, a)
int archive_read_support_filter_xz(struct archive* a) PV_FORWARD_INT(archive_read_support_filter_xz, a)
int archive_read_support_filter_zstd(struct archive* a) PV_FORWARD_INT(archive_read_support_filter_zstd, a)
int archive_read_support_format_tar(struct archive* a) PV_FORWARD_INT(archive_read_support_format_tar, a)
int archive_read_support_format_zip(struct archive* a) PV_FORWARD_INT(archive_read_support_format_zip, a)
int archive_read_open_filename(struct archive* a, const char* file, size_t block)
    PV_FORWARD_INT(archive_read_open_filename, a, file, block)
int archive_read_next_header(struct archive* a, struct archive_entry** entry)
    PV_FORWARD_INT(archive_read_next_header, a, entry)
int archive_read_data_block(struct archive* a, const void** buff, size_t* size, la_int64_t* offset)
    PV_FORWARD_INT(archive_read_data_block, a, buff, size, offset)
int archive_write_disk_set_options(struct archive* a, int flags) PV_FORWARD_INT(archive_write_disk_set_options, a, flags)
int archive_write_header(struct archive* a, struct archive_entry* entry) PV_FORWARD_INT(archive_write_header, a, entry)
int archive_write_finish_entry(struct archive* a) PV_FORWARD_INT(archive_write_finish_entry, a)
int archive_write_close(struct archive* a) PV_FORWARD_INT(archive_write_close, a)
int archive_write_free(struct archive* a) PV_FORWARD_INT(archive_write_free, a)

la_ssize_t archive_write_data_block(struct archive* a, const void* buff, size_t size, la_int64_t offset) {
    // Written out rather than through the macro, because it returns la_ssize_t instead of int.
    PV_REAL(archive_write_data_block);
    return real ? real(a, buff, size, offset) : ARCHIVE_FATAL;
}

// Entry accessors return 0 or null when unavailable; an entry can only exist once the library has
// loaded.
__LA_MODE_T archive_entry_filetype(struct archive_entry* e) {
    PV_REAL(archive_entry_filetype);
    return real ? real(e) : 0;
}
__LA_MODE_T archive_entry_perm(struct archive_entry* e) {
    PV_REAL(archive_entry_perm);
    return real ? real(e) : 0;
}
const char* archive_entry_pathname(struct archive_entry* e) {
    PV_REAL(archive_entry_pathname);
    return real ? real(e) : nullptr;
}
const char* archive_entry_hardlink(struct archive_entry* e) {
    PV_REAL(archive_entry_hardlink);
    return real ? real(e) : nullptr;
}
const char* archive_entry_symlink(struct archive_entry* e) {
    PV_REAL(archive_entry_symlink);
    return real ? real(e) : nullptr;
}
// Setters do nothing when the function could not be resolved.
void archive_entry_set_pathname(struct archive_entry* e, const char* path) {
    PV_REAL(archive_entry_set_pathname);
    if (real) real(e, path);
}
void archive_entry_set_hardlink(struct archive_entry* e, const char* path) {
    PV_REAL(archive_entry_set_hardlink);
    if (real) real(e, path);
}
void archive_entry_set_perm(struct archive_entry* e, __LA_MODE_T mode) {
    PV_REAL(archive_entry_set_perm);
    if (real) real(e, mode);
}

}  // extern "C"
