// Drops a file or folder on a window as a file manager does, through the X drag-and-drop
// protocol (XDND): it offers the path as a text/uri-list, moves over the window, drops, hands
// the list over when asked and waits until the window says it is done.
// Usage: send_drop WINDOW_ID PATH; exit code 0 once the window has taken the drop.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kXdndVersion = 5;

struct Atoms {
    Atom enter, position, status, drop, finished, selection, uriList, actionCopy;
};

Atoms InternAtoms(Display* display) {
    const auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    return {atom("XdndEnter"),     atom("XdndPosition"),  atom("XdndStatus"),
            atom("XdndDrop"),      atom("XdndFinished"),  atom("XdndSelection"),
            atom("text/uri-list"), atom("XdndActionCopy")};
}

// A file: URI of the path, every byte but the unreserved ones and "/" written as %XX.
std::string FileUri(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri              = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri + "\r\n";
}

void SendMessage(Display* display, Window target, Atom type, const long (&data)[5]) {
    XEvent event{};
    event.xclient.type         = ClientMessage;
    event.xclient.window       = target;
    event.xclient.message_type = type;
    event.xclient.format       = 32;
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event, waited for until `deadline`; false when none came.
bool NextEvent(Display* display, std::chrono::steady_clock::time_point deadline, XEvent& event) {
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, static_cast<int>(left.count()));
    }
    XNextEvent(display, &event);
    return true;
}

// Hands the URI list to the window that asks for the selection.
void AnswerSelectionRequest(Display* display, const XSelectionRequestEvent& request,
                            const Atoms& atoms, const std::string& uris) {
    XEvent reply{};
    reply.xselection.type      = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target    = request.target;
    reply.xselection.time      = request.time;
    reply.xselection.property  = None;
    if (request.target == atoms.uriList && request.property != None) {
        XChangeProperty(display, request.requestor, request.property, atoms.uriList, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(uris.data()),
                        static_cast<int>(uris.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: send_drop WINDOW_ID PATH\n");
        return 64;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "send_drop: cannot open the display\n");
        return 69;
    }
    const Window target    = std::strtoul(argv[1], nullptr, 0);
    const Atoms atoms      = InternAtoms(display);
    const std::string uris = FileUri(argv[2]);
    const Window source =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    // Over the middle of the window, in the root window's coordinates.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int rootX    = 0;
    int rootY    = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2,
                          attributes.height / 2, &rootX, &rootY, &child);

    const auto src = static_cast<long>(source);
    SendMessage(display, target, atoms.enter,
                {src, kXdndVersion << 24, static_cast<long>(atoms.uriList), 0, 0});
    SendMessage(display, target, atoms.position,
                {src, 0, (static_cast<long>(rootX) << 16) | rootY, CurrentTime,
                 static_cast<long>(atoms.actionCopy)});

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    XEvent event{};
    while (NextEvent(display, deadline, event)) {
        if (event.type == SelectionRequest) {
            AnswerSelectionRequest(display, event.xselectionrequest, atoms, uris);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
            if ((event.xclient.data.l[1] & 1) == 0) {
                std::fprintf(stderr, "send_drop: the window does not take the drop\n");
                return 1;
            }
            SendMessage(display, target, atoms.drop, {src, 0, CurrentTime, 0, 0});
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            XCloseDisplay(display);
            return 0;
        }
    }
    std::fprintf(stderr, "send_drop: the window did not finish the drop\n");
    return 1;
}
