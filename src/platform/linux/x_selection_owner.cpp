/*
 * Owns an X selection and answers requests for it from a thread that has its own connection.
 * take() interns the atoms, sizes the pieces, reads a server time, claims the selection and starts
 * the thread. The thread passes SelectionRequest events to State::answer and PropertyDelete events
 * to next_piece, and sets lost_ on SelectionClear. A form larger than one piece goes out through
 * INCR as a Transfer, advanced each time the requestor deletes the property and dropped after
 * kIdleTransfer of silence. The destructor wakes the thread through a pipe and joins it before
 * State closes the connection.
 */
#include "platform/linux/x_selection_owner.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/linux/x_display.hpp"
#include "platform/linux/x_selection_events.hpp"

// Xlib's Status macro would hide ours.
#undef Status

namespace pv::platform::linux_impl {

namespace {

using Clock = std::chrono::steady_clock;

// A requestor that stops taking pieces is given up after this.
constexpr auto kIdleTransfer = std::chrono::seconds(5);

// One large form on its way to a requestor, a piece each time it deletes our property.
struct Transfer {
    Window requestor;
    Atom property;
    // An index into content.forms, which runs in the same order as form_atoms.
    std::size_t form;
    // The number of bytes of the form already written.
    std::size_t offset = 0;
    // The time of the last piece, checked by drop_idle_transfers.
    Clock::time_point last;
};

}  // namespace

struct XSelectionOwner::State {
    Display* dpy = nullptr;
    Window window = None;
    Atom selection = None, targets = None, timestamp = None, incr = None;
    // The server time at which the selection was taken; it is used in XSetSelectionOwner and given
    // as the TIMESTAMP answer.
    Time since = CurrentTime;
    ClipboardContent content;
    std::vector<Atom> form_atoms;
    std::size_t piece = 0;  // bytes per property change
    // The destructor writes to this pipe so that the serving thread's poll returns; both ends are
    // closed with State.
    int wake[2] = {-1, -1};
    std::vector<Transfer> transfers;

    ~State() {
        for (int fd : wake)
            if (fd >= 0) close(fd);
        if (dpy) close_x_display(dpy);
    }

    // Writes the property; false when the requestor's window is gone or refuses it.
    bool put(Window w, Atom property, Atom type, int format, const void* data, std::size_t bytes) {
        XErrorTrap trap(dpy);
        XChangeProperty(dpy, w, property, type, format, PropModeReplace, static_cast<const unsigned char*>(data),
                        static_cast<int>(bytes / x_item_bytes(format)));
        return trap.ok();
    }

    // Answers one request: the property it names holds the form, or the answer says no.
    void answer(const XSelectionRequestEvent& r, bool lost) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = r.display;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        // A reply with a property of None tells the requestor its request was refused; the
        // property is set only when one was written.
        reply.property = None;
        // Clients older than the rules name no property: the target is the property then.
        Atom property = r.property == None ? r.target : r.property;
        bool given = false;
        // Once the selection is lost, and for any selection or owner window that is not this one,
        // every request is refused.
        if (!lost && r.selection == selection && r.owner == window) {
            if (r.target == targets) {
                // The TARGETS answer lists TARGETS and TIMESTAMP themselves, then the forms in
                // order.
                std::vector<long> list = {static_cast<long>(targets), static_cast<long>(timestamp)};
                for (Atom a : form_atoms) list.push_back(static_cast<long>(a));
                given = put(r.requestor, property, XA_ATOM, 32, list.data(), list.size() * sizeof(long));
            } else if (r.target == timestamp) {
                long t = static_cast<long>(since);
                given = put(r.requestor, property, XA_INTEGER, 32, &t, sizeof t);
            } else if (auto at = std::find(form_atoms.begin(), form_atoms.end(), r.target); at != form_atoms.end()) {
                std::size_t index = static_cast<std::size_t>(at - form_atoms.begin());
                given = give(r.requestor, property, index);
            }
        }
        if (given) reply.property = property;
        XErrorTrap trap(dpy);
        // A SelectionNotify sent with an empty event mask goes to the client that created the
        // requestor window; its errors are ignored because that window may be gone.
        XSendEvent(dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        (void)trap.ok();
    }

    bool give(Window requestor, Atom property, std::size_t index) {
        const ClipboardForm& f = content.forms[index];
        Atom type = XInternAtom(dpy, f.type.c_str(), False);
        // A form that fits in one piece is written whole; a larger one starts an INCR transfer.
        if (f.data.size() <= piece) return put(requestor, property, type, f.format, f.data.data(), f.data.size());
        // Too big for one request: announce the size, then a piece per deletion.
        XErrorTrap trap(dpy);
        // Watching the requestor's window is what brings its deletions of the property to
        // next_piece.
        XSelectInput(dpy, requestor, PropertyChangeMask);
        if (!trap.ok()) return false;
        long size = static_cast<long>(f.data.size());
        if (!put(requestor, property, incr, 32, &size, sizeof size)) return false;
        // The transfer starts at offset 0 and stays until an empty piece, a failed write or
        // idleness ends it.
        transfers.push_back({requestor, property, index, 0, Clock::now()});
        return true;
    }

    // The requestor deleted our property: the next piece, or the empty one that ends it.
    void next_piece(const XPropertyEvent& e) {
        auto t = std::find_if(transfers.begin(), transfers.end(),
                              [&](const Transfer& x) { return x.requestor == e.window && x.property == e.atom; });
        if (t == transfers.end()) return;
        const ClipboardForm& f = content.forms[t->form];
        std::size_t item = x_item_bytes(f.format);
        // Pieces hold only whole items: with a 1022-byte piece and format 32 on 8-byte longs, n is
        // at most 1016. At the end of the data n is 0, and the empty property written then ends
        // the transfer for the requestor.
        std::size_t n = std::min(f.data.size() - t->offset, piece / item * item);
        Atom type = XInternAtom(dpy, f.type.c_str(), False);
        bool fine = put(t->requestor, t->property, type, f.format, f.data.data() + t->offset, n);
        t->offset += n;
        t->last = Clock::now();
        if (n == 0 || !fine) end_transfer(t);
    }

    void end_transfer(std::vector<Transfer>::iterator t) {
        Window w = t->requestor;
        transfers.erase(t);
        // The requestor's window stays watched while another transfer to it is still under way.
        bool more = std::any_of(transfers.begin(), transfers.end(), [&](const Transfer& x) { return x.requestor == w; });
        if (!more) {
            XErrorTrap trap(dpy);
            XSelectInput(dpy, w, NoEventMask);
            (void)trap.ok();
        }
    }

    void drop_idle_transfers() {
        auto now = Clock::now();
        for (auto t = transfers.begin(); t != transfers.end();) {
            if (now - t->last > kIdleTransfer) {
                end_transfer(t);
                // end_transfer erases the entry and invalidates the iterator, so the scan starts
                // again from the front.
                t = transfers.begin();
            } else {
                ++t;
            }
        }
    }
};

XSelectionOwner::XSelectionOwner(std::unique_ptr<State> state) : state_(std::move(state)) {}

Result<std::unique_ptr<XSelectionOwner>> XSelectionOwner::take(const char* selection, ClipboardContent content,
                                                              Clock::time_point deadline) {
    auto s = std::make_unique<State>();
    s->dpy = open_x_display();
    if (!s->dpy) return Error{"no X display"};
    // The pipe only wakes the serving thread; any byte written to it means stop.
    if (pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0) return Error{"no wake-up pipe could be made"};
    Display* dpy = s->dpy;
    // A 1x1 window placed off screen at (-10,-10) owns the selection; its PropertyChangeMask lets
    // x_server_time see its own property change.
    s->window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(dpy, s->window, PropertyChangeMask);
    s->selection = XInternAtom(dpy, selection, False);
    s->targets = XInternAtom(dpy, "TARGETS", False);
    s->timestamp = XInternAtom(dpy, "TIMESTAMP", False);
    s->incr = XInternAtom(dpy, "INCR", False);
    for (const auto& f : content.forms) s->form_atoms.push_back(XInternAtom(dpy, f.target.c_str(), False));
    s->content = std::move(content);
    long max_request = XExtendedMaxRequestSize(dpy);
    if (max_request == 0) max_request = XMaxRequestSize(dpy);
    // XMaxRequestSize counts 4-byte units: 65535 units are 262140 bytes, minus 1024 gives 261116,
    // which is below the 256 KiB cap and becomes the piece size.
    s->piece = std::min<std::size_t>(std::size_t{256} << 10, static_cast<std::size_t>(max_request) * 4 - 1024);
    // The rules want the owner's real time, and the TIMESTAMP target answers it.
    s->since = x_server_time(dpy, s->window, deadline);
    XSetSelectionOwner(dpy, s->selection, s->window, s->since);
    // Reading the owner back confirms that the claim took hold.
    if (XGetSelectionOwner(dpy, s->selection) != s->window) return Error{"the clipboard could not be taken"};

    std::unique_ptr<XSelectionOwner> owner(new XSelectionOwner(std::move(s)));
    State* st = owner->state_.get();
    std::atomic<bool>* lost = &owner->lost_;
    // The thread keeps raw pointers into owner; they stay valid because the destructor joins the
    // thread before State and lost_ are destroyed.
    owner->thread_ = std::thread([st, lost] {
        // However serving ends, the selection is no longer ours to answer for.
        struct Ended {
            std::atomic<bool>* lost;
            // lost_ is set on every way out of the loop, including poll errors and the wake-up.
            ~Ended() { lost->store(true); }
        } ended{lost};
        for (;;) {
            while (XPending(st->dpy) > 0) {
                XEvent ev;
                XNextEvent(st->dpy, &ev);
                if (ev.type == SelectionRequest) {
                    st->answer(ev.xselectionrequest, lost->load());
                } else if (ev.type == SelectionClear && ev.xselectionclear.window == st->window &&
                           ev.xselectionclear.selection == st->selection) {
                    lost->store(true);
                } else if (ev.type == PropertyNotify && ev.xproperty.state == PropertyDelete) {
                    st->next_piece(ev.xproperty);
                }
            }
            st->drop_idle_transfers();
            // Transfers under way are finished after the selection is lost.
            if (lost->load() && st->transfers.empty()) return;
            struct pollfd p[2] = {{ConnectionNumber(st->dpy), POLLIN, 0}, {st->wake[0], POLLIN, 0}};
            // While transfers are under way, poll wakes each second so that idle ones are dropped;
            // otherwise it waits only for X traffic or the pipe.
            int ready = poll(p, 2, st->transfers.empty() ? -1 : 1000);
            if (ready < 0 && errno != EINTR) return;
            // Any activity on the wake pipe, or an error or hang-up on the connection, ends
            // serving.
            if (ready > 0 && (p[1].revents || (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)))) return;
        }
    });
    return owner;
}

XSelectionOwner::~XSelectionOwner() {
    if (thread_.joinable()) {
        // The single byte makes p[1] readable; the join then waits for the loop to return before
        // State, with its connection, is destroyed.
        char c = 1;
        (void)!write(state_->wake[1], &c, 1);
        thread_.join();
    }
}

}  // namespace pv::platform::linux_impl
