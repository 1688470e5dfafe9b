// The longest pause of the real program's UI thread, seen from outside as the
// window manager sees it: this program starts the file manager ("-New", a
// private HOME) on a big folder under the X server of DISPLAY, finds its main
// window (as wide as the screen, set in that HOME's profile) and sends it a
// _NET_WM_PING every PING_MS (2) ms. The UI thread
// answers each ping from its event loop, so the longest wait for an answer is
// the longest the window could not react. Each step is timed from the event
// that starts it until the program's CPU time has stayed quiet for 400 ms:
//   list    from the start of the program (its window found) until the
//           folder is listed and sorted;
//   sort-size, sort-type, sort-date, sort-name
//           a click on that column's header, found in the window's picture
//           (a fresh profile's columns: name, size, type, date; the left
//           pane shows all four from a screen 1280 pixels wide), or at
//           SIZE_XY, TYPE_XY, DATE_XY and NAME_XY (window coordinates) when
//           all four are given;
//   reread  another program (this one) appends to a file on the first
//           screen; the folder watch sees it and the pane re-reads the folder
//           (its row shows the new size);
//   select  Ctrl+A: every item selected;
//   typeahead  the keys "file0099" typed in the list, one event each (the
//           list's search jumps down to file0099000.txt);
//   leave   Backspace: the pane goes up to FOLDER's parent (keep that folder
//           small: its listing is in the step) and frees the big folder's
//           records; the window's title must then name the parent;
//   arrive  another thread of this program writes ARRIVE (10000) small files
//           into FOLDER's parent, now shown, as an extraction into the other
//           pane's folder does; the folder watch sees them and the pane reads
//           them in. The files are removed at the end.
// Each step also says whether the window's picture changed, so a click or a
// key that did nothing is seen. The probe waits on the X connection, so an
// answer is taken when it arrives. The exit status is 3 when a step changed
// nothing or the pane did not go up.
//   zmbench_ui_stall_outside EXECUTABLE FOLDER [COUNT [ARRIVE]]
// FOLDER is filled with COUNT empty files (100000) when it holds fewer. With
// PIN_CPUS (e.g. 2,3) the program runs on those processors, this probe as it
// was started. With STALL_LOG_MS (e.g. 30) each answer that took at least so
// long, and each step's start, is written to standard error with the
// CLOCK_MONOTONIC time it came at, to find the stall in a profile recorded
// with that clock (perf record -k mono).
#include <xcb/xcb.h>

#include <sched.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point t) { return std::chrono::duration<double, std::milli>(TClock::now() - t).count(); }

// CLOCK_MONOTONIC now as seconds.microseconds, the clock perf record -k mono stamps its samples with.
std::string MonotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%06ld", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    return text;
}

std::string BenchFile(const std::string &folder, int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "/file%07d.txt", i);
    return folder + name;
}

void FillFolder(const std::string &folder, int count)
{
    ::mkdir(folder.c_str(), 0755);
    ::mkdir((folder + "/small").c_str(), 0755);
    for (int i = 0; i < count; ++i) {
        const int fd = ::open(BenchFile(folder, i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

// user + system CPU time of a process (all its threads), in clock ticks.
long long CpuTicks(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *f = std::fopen(path, "re");
    if (!f)
        return -1;
    char buf[2048];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char *p = std::strrchr(buf, ')'); // the command name may hold spaces
    if (!p)
        return -1;
    long long utime = 0, stime = 0;
    // After ") ": state is field 3; utime and stime are fields 14 and 15.
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

xcb_atom_t Atom(xcb_connection_t *c, const char *name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return r ? r->atom : XCB_ATOM_NONE;
}

class TPingProbe
{
public:
    TPingProbe(xcb_connection_t *c, xcb_window_t root, xcb_window_t window, pid_t pid)
        : FConn(c), FRoot(root), FWindow(window), FPid(pid)
    {
        FWmProtocols = Atom(c, "WM_PROTOCOLS");
        FPing = Atom(c, "_NET_WM_PING");
        // The answers are sent to the root window for the window manager,
        // which is the one client selecting SubstructureRedirect there: this
        // probe has taken that place (there is no other) and maps what asks.
    }

    struct TResult
    {
        double LongestAnswerMs = 0;
        int Pings = 0;
        int Answers = 0;
        bool TimedOut = false;
        double StepMs = 0;
    };

    // Pings until the program's CPU has been quiet for quietMs (at least minMs).
    TResult WatchUntilQuiet(int minMs, int limitMs)
    {
        const int quietMs = 400;
        const long long tickMs = 1000 / sysconf(_SC_CLK_TCK);
        const int pingMs = std::getenv("PING_MS") ? std::atoi(std::getenv("PING_MS")) : 2;
        TResult result;
        const auto start = TClock::now();
        auto quietSince = start;
        long long quietTicks = CpuTicks(FPid);
        auto nextPing = start;
        for (;;) {
            const auto now = TClock::now();
            if (now >= nextPing) {
                SendPing(result);
                nextPing = now + std::chrono::milliseconds(pingMs);
            }
            ReadAnswers(result);
            const long long ticks = CpuTicks(FPid);
            if (ticks < 0)
                break; // the program ended
            if ((ticks - quietTicks) * tickMs > 30) { // answering pings costs a little
                quietSince = TClock::now();
                quietTicks = ticks;
            } else if (MsSince(quietSince) >= quietMs && MsSince(start) >= minMs && FSent.empty()) {
                break;
            }
            if (MsSince(start) > limitMs) {
                result.TimedOut = true;
                break;
            }
            WaitForAnswer(nextPing);
        }
        // A ping never answered counts for as long as it waited.
        for (const auto &[serial, sent] : FSent)
            result.LongestAnswerMs = std::max(result.LongestAnswerMs, MsSince(sent));
        FSent.clear();
        result.StepMs = MsSince(start);
        return result;
    }

private:
    // Sleeps until an event comes from the server or the next ping is due
    // (1 ms at most, for the CPU check): an answer is taken as it arrives,
    // not at the next turn of a fixed sleep.
    void WaitForAnswer(TClock::time_point nextPing)
    {
        const auto due = std::chrono::duration_cast<std::chrono::microseconds>(nextPing - TClock::now()).count();
        const long waitUs = long(std::clamp<long long>(due, 0, 1000));
        pollfd fd{xcb_get_file_descriptor(FConn), POLLIN, 0};
        const timespec timeout{0, waitUs * 1000};
        ::ppoll(&fd, 1, &timeout, nullptr);
    }

    void SendPing(TResult &result)
    {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = FWindow;
        ev.type = FWmProtocols;
        ev.data.data32[0] = FPing;
        ev.data.data32[1] = ++FSerial; // the answer carries it back
        ev.data.data32[2] = FWindow;
        xcb_send_event(FConn, 0, FWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
        xcb_flush(FConn);
        FSent[FSerial] = TClock::now();
        ++result.Pings;
    }

    void ReadAnswers(TResult &result)
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(FConn)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_MAP_REQUEST) {
                xcb_map_window(FConn, reinterpret_cast<xcb_map_request_event_t *>(e)->window);
                xcb_flush(FConn);
            } else if (type == XCB_CONFIGURE_REQUEST) {
                PassOn(*reinterpret_cast<xcb_configure_request_event_t *>(e));
            } else if (type == XCB_CLIENT_MESSAGE) {
                const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                if (m->window == FRoot && m->data.data32[0] == FPing && m->data.data32[2] == FWindow) {
                    if (auto it = FSent.find(m->data.data32[1]); it != FSent.end()) {
                        result.LongestAnswerMs = std::max(result.LongestAnswerMs, MsSince(it->second));
                        if (const char *log = std::getenv("STALL_LOG_MS"); log && MsSince(it->second) >= std::atof(log))
                            std::fprintf(stderr, "stall %.1f ms, answered at %s (monotonic)\n", MsSince(it->second),
                                         MonotonicNow().c_str());
                        ++result.Answers;
                        FSent.erase(it);
                    }
                }
            }
            std::free(e);
        }
    }

    // What a window manager grants without a frame: the asked geometry.
    void PassOn(const xcb_configure_request_event_t &r)
    {
        uint32_t values[7];
        int n = 0;
        uint16_t mask = 0;
        const auto add = [&](uint16_t bit, uint32_t v) {
            if (r.value_mask & bit) {
                mask |= bit;
                values[n++] = v;
            }
        };
        add(XCB_CONFIG_WINDOW_X, uint32_t(r.x));
        add(XCB_CONFIG_WINDOW_Y, uint32_t(r.y));
        add(XCB_CONFIG_WINDOW_WIDTH, r.width);
        add(XCB_CONFIG_WINDOW_HEIGHT, r.height);
        add(XCB_CONFIG_WINDOW_BORDER_WIDTH, r.border_width);
        add(XCB_CONFIG_WINDOW_SIBLING, r.sibling);
        add(XCB_CONFIG_WINDOW_STACK_MODE, r.stack_mode);
        xcb_configure_window(FConn, r.window, mask, values);
        xcb_flush(FConn);
    }

    xcb_connection_t *FConn;
    xcb_window_t FRoot, FWindow;
    pid_t FPid;
    xcb_atom_t FWmProtocols = XCB_ATOM_NONE, FPing = XCB_ATOM_NONE;
    uint32_t FSerial = 0;
    std::unordered_map<uint32_t, TClock::time_point> FSent;
};

// Whether the window asks the window manager for no frame (Motif hints:
// flags bit 2 says the decorations field counts, and it is 0).
bool AsksNoFrame(xcb_connection_t *c, xcb_window_t w, xcb_atom_t motifHints)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, motifHints, motifHints, 0, 5), nullptr), &std::free);
    if (!prop || xcb_get_property_value_length(prop.get()) < 12)
        return false;
    const auto *hints = static_cast<const uint32_t *>(xcb_get_property_value(prop.get()));
    return (hints[0] & 2) && hints[2] == 0;
}

// The program's main window: a top-level window of its process, mapped,
// larger than a few pixels, with a frame (the splash that shows before it
// has none), that takes pings.
xcb_window_t FindWindow(xcb_connection_t *c, xcb_window_t root, pid_t pid)
{
    const xcb_atom_t wmPid = Atom(c, "_NET_WM_PID");
    const xcb_atom_t motifHints = Atom(c, "_MOTIF_WM_HINTS");
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
    if (!tree)
        return XCB_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr), &std::free);
        if (!prop || xcb_get_property_value_length(prop.get()) != 4
            || *static_cast<const uint32_t *>(xcb_get_property_value(prop.get())) != uint32_t(pid))
            continue;
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attrs(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geo(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
        if (attrs && geo && attrs->map_state == XCB_MAP_STATE_VIEWABLE && geo->width > 100 && geo->height > 100
            && !AsksNoFrame(c, w, motifHints))
            return w;
    }
    return XCB_NONE;
}

// The window's picture, one 32-bit pixel per point (a 24-bit X server keeps 32 bits a pixel).
struct TPicture
{
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;

    uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)] & 0xffffff; }
    // A cheap fingerprint of the rows from top to bottom (all when bottom < 0).
    unsigned long long Hash(int top = 0, int bottom = -1) const
    {
        unsigned long long h = 1469598103934665603ull;
        const size_t end = size_t(bottom < 0 ? Height : std::min(bottom + 1, Height)) * size_t(Width);
        for (size_t i = size_t(std::max(top, 0)) * size_t(Width); i < end; ++i)
            h = (h ^ Pixels[i]) * 1099511628211ull;
        return h;
    }
};

TPicture Picture(xcb_connection_t *c, xcb_window_t w)
{
    TPicture picture;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geo(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &std::free);
    if (!geo)
        return picture;
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> img(
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, geo->width, geo->height, ~0u),
                            nullptr),
        &std::free);
    if (!img || size_t(xcb_get_image_data_length(img.get())) != size_t(geo->width) * geo->height * 4)
        return picture;
    picture.Width = geo->width;
    picture.Height = geo->height;
    picture.Pixels.resize(size_t(geo->width) * geo->height);
    std::memcpy(picture.Pixels.data(), xcb_get_image_data(img.get()), picture.Pixels.size() * 4);
    return picture;
}

// The rows of the left pane's column header at x, found by how the default
// style draws a header: a grey shading from 0xfbfbfb down to its 0xababab
// bottom line, 12 to 30 rows high. Hard-coded places went wrong silently
// whenever the window's layout moved.
bool FindHeaderRows(const TPicture &picture, int x, int &top, int &bottom)
{
    if (x < 0 || x >= picture.Width)
        return false;
    for (int y = 0; y < picture.Height; ++y) {
        if (picture.At(x, y) != 0xfbfbfb)
            continue;
        for (int end = y + 12; end <= y + 30 && end < picture.Height; ++end)
            if (picture.At(x, end) == 0xababab) {
                top = y;
                bottom = end;
                return true;
            }
    }
    return false;
}

// The header's sections seen at x's row `row` (just under the header's top,
// above any text or sort mark), from left to right as [first, last] columns of
// pixels: the shading runs on across a section, a line of at most three
// pixels (a highlight and a shadow) parts two sections, and anything wider
// (the frame, the scroll bar) ends the header. The last section may be cut
// off where the pane's view ends.
std::vector<std::pair<int, int>> HeaderSections(const TPicture &picture, int x, int row)
{
    std::vector<std::pair<int, int>> sections;
    if (x < 0 || x >= picture.Width || row < 0 || row >= picture.Height)
        return sections;
    const uint32_t shade = picture.At(x, row);
    const auto isShade = [&](int px) { return px >= 0 && px < picture.Width && picture.At(px, row) == shade; };
    // The next shaded pixel from px on in direction step, or -1 past a line of more than three.
    const auto shadeAfterLine = [&](int px, int step) {
        for (int i = 0; i <= 3; ++i, px += step)
            if (isShade(px))
                return px;
        return -1;
    };
    int first = x;
    for (int px = x - 1; px >= 0; --px)
        if (isShade(px))
            first = px;
        else if (shadeAfterLine(px, -1) < 0)
            break;
    int start = first;
    for (int px = first; px < picture.Width; ++px) {
        if (isShade(px))
            continue;
        const int next = shadeAfterLine(px, 1);
        sections.emplace_back(start, px - 1);
        if (next < 0)
            return sections;
        start = px = next;
    }
    sections.emplace_back(start, picture.Width - 1);
    return sections;
}

// The window's title (_NET_WM_NAME): the program shows the focused pane's folder there.
std::string Title(xcb_connection_t *c, xcb_window_t w)
{
    const xcb_atom_t name = Atom(c, "_NET_WM_NAME"), utf8 = Atom(c, "UTF8_STRING");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, utf8, 0, 1024), nullptr), &std::free);
    if (!prop)
        return {};
    return std::string(static_cast<const char *>(xcb_get_property_value(prop.get())),
                       size_t(xcb_get_property_value_length(prop.get())));
}

void Click(xcb_connection_t *c, xcb_window_t root, xcb_window_t w, int x, int y)
{
    for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t ev{};
        ev.response_type = type;
        ev.detail = 1;
        ev.time = XCB_CURRENT_TIME;
        ev.root = root;
        ev.event = w;
        ev.child = XCB_NONE;
        ev.root_x = ev.event_x = int16_t(x); // the window sits at the origin without a window manager
        ev.root_y = ev.event_y = int16_t(y);
        ev.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        ev.same_screen = 1;
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    }
    xcb_flush(c);
}

void PressKey(xcb_connection_t *c, xcb_window_t root, xcb_window_t w, uint32_t keysym, uint16_t state = 0)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, uint8_t(first), uint8_t(count)), nullptr),
        &std::free);
    if (!map)
        return;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    uint8_t keycode = 0;
    for (int i = 0; i < count * map->keysyms_per_keycode && !keycode; ++i)
        if (syms[i] == keysym)
            keycode = uint8_t(first + i / map->keysyms_per_keycode);
    if (!keycode)
        return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        xcb_key_press_event_t ev{};
        ev.response_type = type;
        ev.detail = keycode;
        ev.time = XCB_CURRENT_TIME;
        ev.root = root;
        ev.event = w;
        ev.child = XCB_NONE;
        ev.state = state;
        ev.same_screen = 1;
        xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
    }
    xcb_flush(c);
}

bool ParseXY(const char *env, int &x, int &y)
{
    const char *v = std::getenv(env);
    return !v || std::sscanf(v, "%d,%d", &x, &y) == 2;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s EXECUTABLE FOLDER [COUNT [ARRIVE]]\n", argv[0]);
        return 2;
    }
    const std::string exe = argv[1];
    std::string folder = argv[2];
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const int count = argc > 3 ? std::atoi(argv[3]) : 100000;
    const int arrive = argc > 4 ? std::atoi(argv[4]) : 10000;
    // Where the columns' headers are in the window: found in its picture
    // (the left pane's header) unless all four are given.
    int sizeX = -1, sizeY = -1, nameX = -1, nameY = -1, typeX = -1, typeY = -1, dateX = -1, dateY = -1;
    if (!ParseXY("SIZE_XY", sizeX, sizeY) || !ParseXY("NAME_XY", nameX, nameY) || !ParseXY("TYPE_XY", typeX, typeY)
        || !ParseXY("DATE_XY", dateX, dateY)) {
        std::fprintf(stderr, "SIZE_XY, TYPE_XY, DATE_XY and NAME_XY are X,Y\n");
        return 2;
    }
    const bool headerGiven = std::min({sizeX, sizeY, nameX, nameY, typeX, typeY, dateX, dateY}) >= 0;
    FillFolder(folder, count);

    int screenNo = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNo);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNo; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;

    char home[] = "/tmp/zmstall-home-XXXXXX";
    if (!::mkdtemp(home)) {
        std::perror("mkdtemp");
        return 1;
    }
    // The main window as wide as the screen, at its top left: at the three
    // quarters of a fresh profile the left pane's size column, which the
    // sort clicks and the re-read's new size show in, is out of sight.
    {
        const std::string iniFolder = std::string(home) + "/.config/Zelmarosh/Ini";
        const std::string mkdir = "mkdir -p '" + iniFolder + "'";
        FILE *ini = std::system(mkdir.c_str()) == 0 ? std::fopen((iniFolder + "/Zelmarosh.ini").c_str(), "w") : nullptr;
        if (!ini) {
            std::fprintf(stderr, "cannot write the profile's placement in %s\n", home);
            return 1;
        }
        std::fprintf(ini, "[General]\nWinLeft=0\nWinTop=0\nWinWidth=%d\nWinHeight=%d\n", it.data->width_in_pixels,
                     it.data->height_in_pixels * 15 / 16);
        std::fclose(ini);
    }
    const std::string small = folder + "/small";
    const auto started = TClock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL); // the program goes with a benchmark that is stopped
        if (const char *pin = std::getenv("PIN_CPUS")) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (const char *p = pin; *p;) {
                char *end = nullptr;
                const long cpu = std::strtol(p, &end, 10);
                if (end == p)
                    break;
                if (cpu >= 0 && cpu < CPU_SETSIZE)
                    CPU_SET(int(cpu), &set);
                p = *end == ',' ? end + 1 : end;
            }
            if (CPU_COUNT(&set) == 0 || ::sched_setaffinity(0, sizeof set, &set) != 0)
                ::_exit(126);
        }
        ::setenv("HOME", home, 1);
        for (const char *var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            ::unsetenv(var);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(exe.c_str(), exe.c_str(), "-New", "-ZMLeft", folder.c_str(), "-ZMRight", small.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }

    xcb_window_t window = XCB_NONE;
    while (window == XCB_NONE && MsSince(started) < 30000 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
        window = FindWindow(c, root, pid);
        if (window == XCB_NONE)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int status = 0;
    if (window == XCB_NONE) {
        std::fprintf(stderr, "the program's window did not show\n");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return 1;
    }

    // The program answers a ping to the window manager alone: one that runs
    // already would take every answer.
    const uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
    if (xcb_generic_error_t *taken =
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &redirect))) {
        std::free(taken);
        std::fprintf(stderr, "a window manager runs on this display: the probe must take its place\n");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return 1;
    }
    TPingProbe probe(c, root, window, pid);
    const int limit = 180000;
    bool allChanged = true;
    // Each step must change the window: the rows from top to bottom when given.
    auto step = [&](const char *name, int minMs, const std::function<void()> &action, int top = 0, int bottom = -1) {
        const unsigned long long before = Picture(c, window).Hash(top, bottom);
        if (std::getenv("STALL_LOG_MS"))
            std::fprintf(stderr, "step %s at %s (monotonic)\n", name, MonotonicNow().c_str());
        action();
        const TPingProbe::TResult r = probe.WatchUntilQuiet(minMs, limit);
        const bool changed = Picture(c, window).Hash(top, bottom) != before;
        allChanged = allChanged && changed;
        std::printf("%-7s longest ping answer %6.1f ms  (step %.1f s, %d pings, %d answered%s%s)\n", name,
                    r.LongestAnswerMs, r.StepMs / 1000, r.Pings, r.Answers, changed ? "" : ", window unchanged",
                    r.TimedOut ? ", timed out" : "");
        std::fflush(stdout);
    };
    step("list", 1000, [] {});
    // A click that sorts moves the header's sort mark: the header's rows must change.
    int headerTop = 0, headerBottom = -1;
    if (!headerGiven) {
        // The name column's header starts at the left pane's left edge, a
        // little in from the window's.
        const TPicture picture = Picture(c, window);
        const int probeX = 150;
        std::vector<std::pair<int, int>> sections;
        if (FindHeaderRows(picture, probeX, headerTop, headerBottom))
            sections = HeaderSections(picture, probeX, headerTop + 2);
        if (sections.size() < 4) {
            if (sections.empty())
                std::fprintf(stderr, "the column header was not found at x %d: give SIZE_XY, TYPE_XY, DATE_XY and "
                                     "NAME_XY\n", probeX);
            else
                std::fprintf(stderr, "the left pane's header shows %zu of its columns (name, size, type, date; rows "
                                     "%d-%d): use a wider screen, or give SIZE_XY, TYPE_XY, DATE_XY and NAME_XY\n",
                             sections.size(), headerTop, headerBottom);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return 1;
        }
        const auto middle = [](const std::pair<int, int> &section) { return (section.first + section.second) / 2; };
        nameX = middle(sections[0]);
        sizeX = middle(sections[1]);
        typeX = middle(sections[2]);
        dateX = middle(sections[3]);
        sizeY = nameY = typeY = dateY = (headerTop + headerBottom) / 2;
    } else {
        headerTop = std::min({sizeY, nameY, typeY, dateY}) - 4;
        headerBottom = std::max({sizeY, nameY, typeY, dateY}) + 4;
    }
    std::printf("header  name x %d, size x %d, type x %d, date x %d, rows %d-%d\n", nameX, sizeX, typeX, dateX, headerTop,
                headerBottom);
    step("sort-size", 300, [&] { Click(c, root, window, sizeX, sizeY); }, headerTop, headerBottom);
    step("sort-type", 300, [&] { Click(c, root, window, typeX, typeY); }, headerTop, headerBottom);
    step("sort-date", 300, [&] { Click(c, root, window, dateX, dateY); }, headerTop, headerBottom);
    step("sort-name", 300, [&] { Click(c, root, window, nameX, nameY); }, headerTop, headerBottom);
    step("reread", 1000, [&] {
        const int fd = ::open(BenchFile(folder, 1).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            (void)!::write(fd, "appended\n", 9);
            ::close(fd);
        }
    });
    step("select", 300, [&] { PressKey(c, root, window, 'a', XCB_MOD_MASK_CONTROL); });
    step("typeahead", 300, [&] {
        for (const char key : std::string("file0099"))
            PressKey(c, root, window, uint32_t(key));
    });
    step("leave", 300, [&] { PressKey(c, root, window, 0xff08 /* BackSpace */); });
    // Left for the parent: the title names the parent folder, no longer the big one.
    const std::string title = Title(c, window), parent = folder.substr(0, folder.rfind('/'));
    const bool left = title.find(folder) == std::string::npos && title.rfind(parent.empty() ? "/" : parent, 0) == 0;
    if (!left)
        std::printf("        the pane did not go up: the title is \"%s\"\n", title.c_str());
    std::vector<std::string> arrived;
    std::thread writer;
    if (left && arrive > 0) {
        for (int i = 0; i < arrive; ++i)
            arrived.push_back(parent + "/arrived" + std::to_string(1000000 + i) + ".txt");
        step("arrive", 1000, [&] {
            writer = std::thread([&arrived] {
                for (const std::string &path : arrived) {
                    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (fd >= 0) {
                        (void)!::write(fd, "extracted\n", 10);
                        ::close(fd);
                    }
                }
            });
        });
        writer.join();
    }

    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    xcb_disconnect(c);
    for (const std::string &path : arrived)
        ::unlink(path.c_str());
    std::string rm = std::string("rm -rf '") + home + "'";
    (void)!std::system(rm.c_str());
    return allChanged && left ? 0 : 3;
}
