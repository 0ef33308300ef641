// sorvel-xdnd-drop: drags files onto a window from outside, as a file manager does: a separate X
// client that speaks the XDND protocol as the drag's source and offers its files as text/uri-list.
//
//   sorvel-xdnd-drop WINDOW X Y URI...
//
// The files are offered as file managers offer them: as text/uri-list and as plain text. WINDOW
// is the target's top-level X window, (X, Y) the drop point in screen coordinates. The
// drag enters, moves to the point, waits until the target has fetched the uri-list and answered
// with a status, drops, and waits for the target to finish. Prints "DROPPED accepted=0|1" and
// ends with 0 once the target has finished; ends with 1 when the target does not follow the
// protocol within a minute (a hung target, not a slow one).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long kVersion = 5;
constexpr auto kDeadline = std::chrono::seconds(60);

struct Atoms {
  explicit Atoms(Display* display)
      : aware(XInternAtom(display, "XdndAware", False)),
        enter(XInternAtom(display, "XdndEnter", False)),
        position(XInternAtom(display, "XdndPosition", False)),
        status(XInternAtom(display, "XdndStatus", False)),
        drop(XInternAtom(display, "XdndDrop", False)),
        finished(XInternAtom(display, "XdndFinished", False)),
        selection(XInternAtom(display, "XdndSelection", False)),
        copy(XInternAtom(display, "XdndActionCopy", False)),
        uri_list(XInternAtom(display, "text/uri-list", False)),
        text(XInternAtom(display, "text/plain", False)),
        utf8(XInternAtom(display, "UTF8_STRING", False)),
        targets(XInternAtom(display, "TARGETS", False)),
        stamp(XInternAtom(display, "SORVEL_TIMESTAMP", False)) {}
  Atom aware, enter, position, status, drop, finished, selection, copy, uri_list, text, utf8,
      targets, stamp;
};

int fail(const std::string& message) {
  std::fprintf(stderr, "sorvel-xdnd-drop: %s\n", message.c_str());
  return 1;
}

// The XDND version the target announces on its XdndAware property; 0 when it takes no drops.
long target_version(Display* display, Window target, const Atoms& atoms) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, target, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count,
                         &after, &data) != Success ||
      data == nullptr) {
    return 0;
  }
  long version = count == 1 && format == 32 ? static_cast<long>(*reinterpret_cast<Atom*>(data)) : 0;
  XFree(data);
  return version;
}

// A server timestamp: the time of a property change on our own window.
Time server_time(Display* display, Window window, const Atoms& atoms) {
  XChangeProperty(display, window, atoms.stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
  XEvent event;
  XWindowEvent(display, window, PropertyChangeMask, &event);
  return event.xproperty.time;
}

void send(Display* display, Window target, Window source, Atom type, long l1, long l2, long l3,
          long l4) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.display = display;
  event.xclient.window = target;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(source);
  event.xclient.data.l[1] = l1;
  event.xclient.data.l[2] = l2;
  event.xclient.data.l[3] = l3;
  event.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &event);
  XFlush(display);
}

// Answers a request for the drag's data; true when it asked for the uri-list.
bool answer_request(Display* display, const XSelectionRequestEvent& request, const Atoms& atoms,
                    const std::string& uri_list) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.time = request.time;
  reply.xselection.property = None;
  Atom property = request.property != None ? request.property : request.target;
  bool served = false;
  if (request.target == atoms.uri_list || request.target == atoms.text ||
      request.target == atoms.utf8) {
    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(uri_list.data()),
                    static_cast<int>(uri_list.size()));
    reply.xselection.property = property;
    served = request.target == atoms.uri_list;
  } else if (request.target == atoms.targets) {
    Atom offered[] = {atoms.targets, atoms.uri_list, atoms.text, atoms.utf8};
    XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered), 4);
    reply.xselection.property = property;
  }
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
  XFlush(display);
  return served;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return fail("usage: sorvel-xdnd-drop WINDOW X Y URI...");
  Window target = std::strtoul(argv[1], nullptr, 0);
  long x = std::strtol(argv[2], nullptr, 10);
  long y = std::strtol(argv[3], nullptr, 10);
  std::string uri_list;
  for (int idx = 4; idx < argc; ++idx) uri_list += std::string(argv[idx]) + "\r\n";

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return fail("cannot open the display");
  Atoms atoms(display);
  long version = target_version(display, target, atoms);
  if (version < 3) return fail("the window takes no drops (no XdndAware)");
  if (version > kVersion) version = kVersion;

  Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, source, PropertyChangeMask);
  Time time = server_time(display, source, atoms);
  XSetSelectionOwner(display, atoms.selection, source, time);
  if (XGetSelectionOwner(display, atoms.selection) != source) return fail("cannot own the drag");

  send(display, target, source, atoms.enter, version << 24, static_cast<long>(atoms.uri_list), None,
       None);
  auto move_to_point = [&] {
    send(display, target, source, atoms.position, 0, (x << 16) | (y & 0xffff),
         static_cast<long>(time), static_cast<long>(atoms.copy));
  };
  move_to_point();

  bool served = false;
  bool answered_early = false;  // a status came before the target fetched the files
  bool dropped = false;
  bool accepted = false;
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (XPending(display) == 0) {
      pollfd ready{ConnectionNumber(display), POLLIN, 0};
      ::poll(&ready, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionRequest) {
      bool was_served = served;
      served = answer_request(display, event.xselectionrequest, atoms, uri_list) || served;
      // The position was answered before the files were fetched: ask for a new status.
      if (served && !was_served && answered_early) move_to_point();
    } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status) {
      // Drop on the status that follows the target's fetch of the uri-list: it has the files.
      if (!served) answered_early = true;
      if (!served || dropped) continue;
      accepted = (event.xclient.data.l[1] & 1) != 0;
      send(display, target, source, atoms.drop, 0, static_cast<long>(time), 0, 0);
      dropped = true;
    } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
      std::printf("DROPPED accepted=%d\n", accepted ? 1 : 0);
      XCloseDisplay(display);
      return 0;
    }
  }
  return fail(dropped  ? "the target did not finish the drop"
              : served ? "the target did not answer the drag's position"
                       : "the target never asked for the dragged files");
}
