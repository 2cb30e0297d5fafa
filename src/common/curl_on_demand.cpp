// The libcurl functions the program calls, resolved from the library on the first call rather
// than by the loader at start: libcurl and its TLS, LDAP and SSH stacks cost the start about
// 15 ms of loading and set-up, and nothing before the first window goes on the network.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>

namespace {

struct Curl {
    bool loaded = false;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
};

template <class F>
bool resolve(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

Curl load() {
    Curl c;
    void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = dlerror();
        std::fprintf(stderr, "the HTTP client is unavailable: %s\n", why ? why : "libcurl.so.4 not found");
        return c;
    }
    c.loaded = resolve(lib, "curl_global_init", c.global_init) && resolve(lib, "curl_easy_init", c.easy_init) &&
               resolve(lib, "curl_easy_setopt", c.easy_setopt) && resolve(lib, "curl_easy_perform", c.easy_perform) &&
               resolve(lib, "curl_easy_cleanup", c.easy_cleanup) &&
               resolve(lib, "curl_easy_getinfo", c.easy_getinfo) &&
               resolve(lib, "curl_easy_strerror", c.easy_strerror) &&
               resolve(lib, "curl_slist_append", c.slist_append) &&
               resolve(lib, "curl_slist_free_all", c.slist_free_all) && resolve(lib, "curl_free", c.free) &&
               resolve(lib, "curl_url", c.url) && resolve(lib, "curl_url_cleanup", c.url_cleanup) &&
               resolve(lib, "curl_url_get", c.url_get) && resolve(lib, "curl_url_set", c.url_set);
    if (!c.loaded) {
        std::fprintf(stderr, "the HTTP client is unavailable: libcurl.so.4 lacks a function\n");
        return c;
    }
    // Once, before any handle exists: every user of the library comes through here first.
    c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
}

const Curl& curl() {
    static const Curl c = load();
    return c;
}

}  // namespace

// Handles exist only once the library is loaded, so the functions that take one need no check.
extern "C" {

CURLcode curl_global_init(long flags) { return curl().loaded ? curl().global_init(flags) : CURLE_FAILED_INIT; }

CURL* curl_easy_init() { return curl().loaded ? curl().easy_init() : nullptr; }

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    // One argument follows, of the type the option's number range names.
    va_list ap;
    va_start(ap, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = curl().easy_setopt(handle, option, va_arg(ap, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = curl().easy_setopt(handle, option, va_arg(ap, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Fn = void (*)();
        rc = curl().easy_setopt(handle, option, va_arg(ap, Fn));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = curl().easy_setopt(handle, option, va_arg(ap, curl_off_t));
    } else {
        rc = curl().easy_setopt(handle, option, va_arg(ap, void*));
    }
    va_end(ap);
    return rc;
}

CURLcode curl_easy_perform(CURL* handle) { return curl().easy_perform(handle); }

void curl_easy_cleanup(CURL* handle) {
    if (handle) curl().easy_cleanup(handle);
}

CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    // Every kind of information is written through one pointer.
    va_list ap;
    va_start(ap, info);
    CURLcode rc = curl().easy_getinfo(handle, info, va_arg(ap, void*));
    va_end(ap);
    return rc;
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().loaded ? curl().easy_strerror(code) : "the HTTP client library could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().loaded ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (list) curl().slist_free_all(list);
}

void curl_free(void* p) {
    if (p) curl().free(p);
}

CURLU* curl_url() { return curl().loaded ? curl().url() : nullptr; }

void curl_url_cleanup(CURLU* handle) {
    if (handle) curl().url_cleanup(handle);
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
    return curl().url_get(handle, what, part, flags);
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
    return curl().url_set(handle, what, part, flags);
}

}  // extern "C"
