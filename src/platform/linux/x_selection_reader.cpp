/*
 * Reads every form of an X selection through a hidden window on a fresh connection. read_selection
 * gets the owner's TARGETS through targets_of, then converts each listed target with one Reader,
 * skipping those that are about the selection itself. Reader::convert sends a conversion, waits
 * for SelectionNotify and takes the property; an INCR answer switches to increments, which gathers
 * the pieces as the owner writes them. take counts the bytes against max_bytes across all
 * conversions, so the bound covers the whole content.
 */
#include "platform/linux/x_selection_reader.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_selection_events.hpp"

// Xlib's Status macro would hide ours.
#undef Status

namespace pv::platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;

// Targets that ask about the selection or act on it; none is a form of its content.
bool is_about_the_selection(std::string_view target) {
    static constexpr std::string_view kNames[] = {"TARGETS",      "MULTIPLE", "TIMESTAMP",        "SAVE_TARGETS",
                                                  "DELETE",       "INSERT_SELECTION", "INSERT_PROPERTY"};
    return std::find(std::begin(kNames), std::end(kNames), target) != std::end(kNames);
}

std::string atom_name(Display* dpy, Atom atom) {
    // XGetAtomName is never called for None, which gives an empty name that the caller skips.
    char* name = atom == None ? nullptr : XGetAtomName(dpy, atom);
    if (!name) return {};
    std::string s(name);
    XFree(name);
    return s;
}

struct Property {
    Atom type = None;
    // Format 8 is the default, so a property read back with format 0 is still measured in bytes.
    int format = 8;
    std::string data;
};

class Reader {
public:
    Reader(Display* dpy, Atom selection, Clock::time_point deadline, std::size_t max_bytes)
        : dpy_(dpy), selection_(selection), deadline_(deadline), max_bytes_(max_bytes) {
        window_ = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
        // PropertyChangeMask is what lets increments see each new piece written to this window.
        XSelectInput(dpy, window_, PropertyChangeMask);
        property_ = XInternAtom(dpy, "PV_SELECTION_DATA", False);
        incr_ = XInternAtom(dpy, "INCR", False);
    }
    ~Reader() { XDestroyWindow(dpy_, window_); }

    // The owner's answer for `target`: none when it refused.
    Result<std::optional<Property>> convert(Atom target) {
        // Clearing the property first keeps a leftover value from being taken as this answer.
        XDeleteProperty(dpy_, window_, property_);
        XConvertSelection(dpy_, selection_, target, property_, window_, CurrentTime);
        XEvent ev;
        auto answered = [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window_ && e.xselection.selection == selection_;
        };
        if (!next_x_event(dpy_, deadline_, answered, ev)) return Error{"its owner did not answer in time"};
        // A property of None is the owner's refusal; it is returned as an empty optional, not as
        // an error.
        if (ev.xselection.property == None) return std::optional<Property>{};
        auto first = take();
        if (!first) return Error{first.error()};
        // An INCR answer holds only the announced size; the content follows in pieces.
        if (first->type != incr_) return std::optional<Property>{std::move(*first)};
        return increments();
    }

    std::size_t used() const { return used_; }

private:
    // Reads and deletes the property, counting its bytes against the bound.
    Result<Property> take() {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // In 32-bit units; one more than the room left shows when it does not fit.
        long room = static_cast<long>((max_bytes_ - used_) / 4 + 1);
        XErrorTrap trap(dpy_);
        // Reading with delete set removes the property, which during an INCR transfer asks the
        // owner for the next piece.
        int rc = XGetWindowProperty(dpy_, window_, property_, 0, room, True, AnyPropertyType, &type, &format, &items,
                                    &after, &data);
        bool fine = trap.ok() && rc == Success;
        Property p;
        p.type = type;
        p.format = format ? format : 8;
        if (data) {
            p.data.assign(reinterpret_cast<const char*>(data), items * x_item_bytes(format));
            XFree(data);
        }
        if (!fine) return Error{"its content could not be read"};
        // Bytes left unread also mean the content is over the bound; the property is deleted so
        // nothing stays on the window.
        if (after > 0 || p.data.size() > max_bytes_ - used_) {
            XDeleteProperty(dpy_, window_, property_);
            return Error{"it holds more than " + std::to_string(max_bytes_) + " bytes"};
        }
        // The INCR size announcement is not counted; only content is.
        if (type != incr_) used_ += p.data.size();
        return p;
    }

    // Deleting the INCR property asked for the first piece; each piece deleted asks for the
    // next, until an empty one.
    Result<std::optional<Property>> increments() {
        Property whole;
        // whole takes the type and format of the last non-empty piece; if the first piece is
        // already empty, its type stays None.
        whole.type = None;
        for (;;) {
            XEvent ev;
            auto piece = [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_ &&
                       e.xproperty.state == PropertyNewValue;
            };
            if (!next_x_event(dpy_, deadline_, piece, ev)) return Error{"its owner did not answer in time"};
            auto part = take();
            if (!part) return Error{part.error()};
            if (part->data.empty()) break;
            whole.type = part->type;
            whole.format = part->format;
            whole.data += part->data;
        }
        return std::optional<Property>{std::move(whole)};
    }

    Display* dpy_;
    Atom selection_;
    Clock::time_point deadline_;
    std::size_t max_bytes_;
    std::size_t used_ = 0;
    Window window_ = None;
    Atom property_ = None, incr_ = None;
};

// The owner's list of targets; one that does not answer TARGETS may still give text.
Result<std::vector<Atom>> targets_of(Display* dpy, Reader& reader) {
    auto listed = reader.convert(XInternAtom(dpy, "TARGETS", False));
    if (!listed) return Error{listed.error()};
    std::vector<Atom> targets;
    if (!*listed || (*listed)->format != 32) {
        targets = {XInternAtom(dpy, "UTF8_STRING", False), XA_STRING};
        return targets;
    }
    const std::string& raw = (*listed)->data;
    // Only whole longs are read, and None values and duplicates are dropped, keeping the owner's
    // order.
    for (std::size_t i = 0; i + sizeof(long) <= raw.size(); i += sizeof(long)) {
        long atom = 0;
        std::copy_n(raw.data() + i, sizeof(long), reinterpret_cast<char*>(&atom));
        Atom a = static_cast<Atom>(atom);
        if (a != None && std::find(targets.begin(), targets.end(), a) == targets.end()) targets.push_back(a);
    }
    return targets;
}

}  // namespace

Result<ClipboardContent> read_selection(const char* selection, Clock::time_point deadline, std::size_t max_bytes) {
    Display* dpy = open_x_display();
    if (!dpy) return Error{"no X display"};
    struct Closer {
        Display* dpy;
        ~Closer() { close_x_display(dpy); }
    } closer{dpy};
    Atom sel = XInternAtom(dpy, selection, False);
    ClipboardContent content;
    // A selection without an owner is not an error; empty content comes back.
    if (XGetSelectionOwner(dpy, sel) == None) return content;
    Reader reader(dpy, sel, deadline, max_bytes);
    auto targets = targets_of(dpy, reader);
    if (!targets) return Error{targets.error()};
    for (Atom target : *targets) {
        std::string name = atom_name(dpy, target);
        // Empty names and targets about the selection itself are skipped before any conversion.
        if (name.empty() || is_about_the_selection(name)) continue;
        auto answer = reader.convert(target);
        if (!answer) return Error{answer.error()};
        if (!*answer) continue;
        std::string type = atom_name(dpy, (*answer)->type);
        // The form's type falls back to its target name when the answered type has no name.
        content.forms.push_back({name, type.empty() ? name : type, (*answer)->format, std::move((*answer)->data)});
    }
    if (content.forms.empty()) return Error{"its owner gave none of the forms it offers"};
    return content;
}

}  // namespace pv::platform::linux_impl
