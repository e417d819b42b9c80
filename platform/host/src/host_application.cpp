// The automation object and the Host around the session.
#include <QImage>
#include <algorithm>
#include <functional>
#include <map>

#include "host_error.h"
#include "ovhost/host.h"
#include "ovwin/files.h"
#include "ovwin/module.h"
#include "ovwin/registry.h"
#include "raster_layer.h"
#include "renderer.h"
#include "session.h"

namespace ovhost {
namespace {

// An automation object made of named members.
class MemberObject : public AutomationObject {
public:
    using Member = std::function<int32_t(std::span<const Variant>, Variant *, std::string *)>;

    // Keeps two maps, name to id and id to function, so callers can look a name up once through
    // GetIdOfName and then call Invoke by id. Names are stored and looked up through Lower, which
    // makes them independent of case.
    virtual ~MemberObject() = default;

    // Adding an id that is already taken replaces its function, while the older name goes on
    // pointing to that id.
    void Add(const std::string &name, int32_t id, Member m) {
        ids_[Lower(name)] = id;
        members_[id] = std::move(m);
    }
    bool GetIdOfName(std::string_view name, int32_t *id) override {
        auto it = ids_.find(Lower(name));
        if (it == ids_.end())
            return false;
        *id = it->second;
        return true;
    }
    int32_t Invoke(int32_t id, std::span<const Variant> args, Variant *result,
                   std::string *description) override {
        auto it = members_.find(id);
        if (it == members_.end()) {
            if (description)
                *description = "Unknown member.";
            return kAutomationUnknownMember;
        }
        // Members write to their result and error text without checking for null, so Invoke puts
        // local variables in place of whatever the caller left out. The text reaches the caller
        // only when the member fails.
        Variant ignored;
        std::string text;
        int32_t rc = it->second(args, result ? result : &ignored, &text);
        if (rc != kAutomationOk && description)
            *description = text;
        return rc;
    }

private:
    std::map<std::string, int32_t> ids_;
    std::map<int32_t, Member> members_;
};

// Writes through d unchecked, so callers must pass a real string; AutomationHost::Invoke
// substitutes a local one when it was given none.
int32_t BadArguments(std::string *d, const char *member) {
    *d = std::string("Wrong arguments to ") + member + ".";
    return kAutomationBadArguments;
}

// A collection with Count and Item(i) from 1.
class Collection : public MemberObject {
public:
    // Both functions capture this, so a Collection must stay at the address where it was built and
    // not be copied or moved afterwards.
    Collection() {
        Add("Count", 1, [this](std::span<const Variant> a, Variant *r, std::string *d) {
            if (!a.empty())
                return BadArguments(d, "Count");
            *r = Variant(static_cast<int32_t>(items_.size()));
            return static_cast<int32_t>(kAutomationOk);
        });
        Add("Item", 0, [this](std::span<const Variant> a, Variant *r, std::string *d) {
            int32_t i = 0;
            if (a.size() != 1 || !a[0].ToInt32(&i))
                return BadArguments(d, "Item");
            // Callers count from 1 and the vector from 0: with three items, Item(1) is items_[0],
            // Item(3) is items_[2], and 0 or 4 is answered with an error. The range test comes
            // before the cast to size_t, so a negative index cannot turn into a huge one.
            if (i < 1 || static_cast<size_t>(i) > items_.size()) {
                *d = "Item " + std::to_string(i) + " does not exist.";
                return static_cast<int32_t>(kAutomationException);
            }
            *r = Variant(static_cast<AutomationObject *>(items_[static_cast<size_t>(i - 1)].get()));
            return static_cast<int32_t>(kAutomationOk);
        });
    }
    void Push(std::unique_ptr<MemberObject> item) { items_.push_back(std::move(item)); }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<MemberObject>> items_;
};

// Name and value are captured by value, so the object reports what was registered, not later
// changes to the caller's variables. Neither member looks at its arguments.
std::unique_ptr<MemberObject> MakeGlobal(const std::string &name, const Variant &value) {
    auto g = std::make_unique<MemberObject>();
    g->Add("Name", 1, [name](std::span<const Variant>, Variant *r, std::string *) {
        *r = Variant(name);
        return static_cast<int32_t>(kAutomationOk);
    });
    g->Add("value", 0, [value](std::span<const Variant>, Variant *r, std::string *) {
        *r = value;
        return static_cast<int32_t>(kAutomationOk);
    });
    return g;
}

// Shows a registered program to automation clients as a name and a collection of its globals.
// mbGlobals hands out a pointer to the globals_ member, valid only while this Program lives. The
// programs collection holds each Program through its own unique_ptr, so adding more programs does
// not move it.
class Program : public MemberObject {
public:
    Program(const std::string &name, const std::vector<std::pair<std::string, Variant>> &globals) {
        for (const auto &[n, v] : globals)
            globals_.Push(MakeGlobal(n, v));
        Add("Name", 1, [name](std::span<const Variant>, Variant *r, std::string *) {
            *r = Variant(name);
            return static_cast<int32_t>(kAutomationOk);
        });
        Add("mbGlobals", 2, [this](std::span<const Variant>, Variant *r, std::string *) {
            *r = Variant(static_cast<AutomationObject *>(&globals_));
            return static_cast<int32_t>(kAutomationOk);
        });
    }

private:
    Collection globals_;
};

// These ids are used twice in AutomationHost, in the name table of GetIdOfName and in the switch
// of Invoke. A new member needs an entry in both, or its name resolves to an id that Invoke
// answers as unknown.
enum : int32_t {
    kDispidRunMenuCommand = 0x60010010,
    kDispidSetCallBack = 0x60010011,
    kDispidMBApplications = 0x60010012,
    kDispidLastErrorMessage = 0x60010013,
};

// The application object that clients talk to. Each operation can be reached as a typed method or
// by id through Invoke, which checks the arguments and then calls the typed method, so both ways
// share the same error handling.
class AutomationHost : public HostApplication {
public:
    explicit AutomationHost(Session &s) : s_(s) {}
    virtual ~AutomationHost() = default;

    Collection programs;

    int32_t Do(std::string_view statements, std::string *description) override {
        return Guard(description, [&] { s_.Do(statements); });
    }
    int32_t Eval(std::string_view expression, Variant *result, std::string *description) override {
        return Guard(description, [&] {
            // Objects are refused by throwing inside Guard, so the client gets the same kind of
            // failure, with a text in lastError, as for a faulty expression.
            Value v = s_.Eval(expression);
            if (v.type == ValueType::Object)
                throw HostError("An object cannot be returned: " + std::string(expression));
            if (result)
                *result = ToVariant(v);
        });
    }
    int32_t RunMenuCommand(int32_t command, Variant *result, std::string *description) override {
        return Guard(description, [&] {
            // A command that returns false is still a successful call: the return code stays
            // kAutomationOk and the false goes into result. Only an exception makes the call
            // itself fail.
            bool ok = s_.RunMenuCommand(command);
            if (result)
                *result = Variant(ok);
        });
    }
    int32_t SetCallBack(const Variant &callback, std::string *description) override {
        AutomationObject *o = callback.Object();
        if (!o) {
            if (description)
                *description = "SetCallBack needs an object.";
            return kAutomationBadArguments;
        }
        // Passing the application object itself removes the callback, since a missing object is
        // refused above. It also keeps the host from sending status texts to itself.
        s_.callback = o == static_cast<AutomationObject *>(this) ? nullptr : o;
        return kAutomationOk;
    }
    AutomationObject *MBApplications() override { return &programs; }
    std::string LastErrorMessage() override { return s_.lastError; }

    bool GetIdOfName(std::string_view name, int32_t *id) override {
        static const std::pair<const char *, int32_t> kMembers[] = {
            {"do", kDispidDo},
            {"eval", kDispidEval},
            {"runmenucommand", kDispidRunMenuCommand},
            {"setcallback", kDispidSetCallBack},
            {"mbapplications", kDispidMBApplications},
            {"lasterrormessage", kDispidLastErrorMessage},
        };
        for (const auto &[n, i] : kMembers) {
            if (SameWord(n, name)) {
                *id = i;
                return true;
            }
        }
        return false;
    }

    // Checks the number and type of the arguments before anything reaches the session. Calls
    // refused here do not go through Guard and so leave lastError as it was.
    int32_t Invoke(int32_t id, std::span<const Variant> args, Variant *result,
                   std::string *description) override {
        std::string text;
        int32_t rc = kAutomationOk;
        switch (id) {
        case kDispidDo:
            if (args.size() != 1 || args[0].type() != Variant::Type::String)
                return BadArguments(description ? description : &text, "do");
            rc = Do(args[0].Text(), description);
            break;
        case kDispidEval: {
            if (args.size() != 1 || args[0].type() != Variant::Type::String)
                return BadArguments(description ? description : &text, "Eval");
            // Evaluates into a local Variant, so the caller's result stays untouched when the
            // expression fails.
            Variant v;
            rc = Eval(args[0].Text(), &v, description);
            // Evaluations by dispatch id are answered as text.
            if (rc == kAutomationOk && result)
                *result = Variant(v.Text());
            break;
        }
        case kDispidRunMenuCommand: {
            int32_t command = 0;
            if (args.size() != 1 || !args[0].ToInt32(&command))
                return BadArguments(description ? description : &text, "runmenucommand");
            rc = RunMenuCommand(command, result, description);
            break;
        }
        case kDispidSetCallBack:
            if (args.size() != 1)
                return BadArguments(description ? description : &text, "SetCallBack");
            rc = SetCallBack(args[0], description);
            break;
        case kDispidMBApplications:
            if (result)
                *result = Variant(MBApplications());
            break;
        case kDispidLastErrorMessage:
            if (result)
                *result = Variant(LastErrorMessage());
            break;
        default:
            if (description)
                *description = "Unknown member.";
            return kAutomationUnknownMember;
        }
        return rc;
    }

private:
    // Runs f between EnterCall and LeaveCall and turns exceptions into a return code, so that none
    // derived from std::exception crosses the automation boundary. The message is kept in
    // lastError, where LastErrorMessage can fetch it later, and is also copied to description if
    // the caller gave one.
    template <typename F> int32_t Guard(std::string *description, F &&f) {
        s_.EnterCall();
        int32_t rc = kAutomationOk;
        try {
            f();
        } catch (const HostError &e) {
            s_.lastError = e.what();
            rc = kAutomationException;
        } catch (const std::bad_alloc &) {
            // bad_alloc derives from std::exception, so its handler has to stand before the
            // general one to give its own message.
            s_.lastError = "Out of memory.";
            rc = kAutomationException;
        } catch (const std::exception &e) {
            s_.lastError = e.what();
            rc = kAutomationException;
        }
        // Placed after the handlers so that a failed f is followed by LeaveCall just like a
        // successful one.
        s_.LeaveCall();
        if (rc != kAutomationOk && description)
            *description = s_.lastError;
        return rc;
    }

    Session &s_;
};

// The application that ovGetActiveObject hands out, not owned here. Create sets it on request, so
// the host registered last is the one found.
HostApplication *gRunning = nullptr;

// An empty name stays empty, because adding a slash would turn the current directory into the
// root. "data" becomes "data/", while a name already ending in either kind of slash is left alone.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\')
        dir += '/';
    return dir;
}

} // namespace

// The order of the members matters: session receives a pointer to handlers and app a reference to
// session, so each must be built after the one it uses and destroyed before it.
struct Host::Impl {
    explicit Impl(const HostOptions &o)
        : options(o), handlers(o.rasterHandlers), session(o, &handlers), app(session) {}
    ~Impl() {
        // Closing the windows here, in the destructor's body, happens while app, pictures and
        // painter still exist. They are declared after session and would be gone by the time the
        // session's own destructor ran.
        session.CloseAll();
        // Another host may have registered itself since; its entry must survive the end of this
        // one.
        if (gRunning == &app)
            gRunning = nullptr;
    }
    HostOptions options;
    RasterHandlers handlers;
    Session session;
    AutomationHost app;
    std::map<int32_t, QImage> pictures; // the last drawing of each map window
    std::function<void(int32_t)> painter; // a desktop program's own views
};

Host::Host() = default;
Host::~Host() = default;

// Completes a copy of the options first, then builds Impl from it, connects drawing, adds the
// standard program and finally publishes the application. The program directory has to be settled
// first, since the other defaults derive from it: with "C:/Maps" alone, the application directory
// becomes "C:/Maps/" and the raster handler "C:/Maps/ovraster.rhl".
std::unique_ptr<Host> Host::Create(const HostOptions &given) {
    HostOptions o = given;
    o.programDirectory =
        WithSlash(o.programDirectory.empty() ? win::ProgramDirectory() : o.programDirectory);
    o.applicationDirectory =
        WithSlash(o.applicationDirectory.empty() ? o.programDirectory : o.applicationDirectory);
    if (o.rasterHandlers.empty())
        o.rasterHandlers.push_back(o.programDirectory + "ovraster.rhl");
    if (o.writeRegistry) {
        std::string dir = o.programDirectory;
        // The registry value is written without the closing slash, except that a bare "/" keeps
        // it, as nothing would be left otherwise.
        if (dir.size() > 1)
            dir.pop_back();
        win::RegWriteString("SOFTWARE\\MapInfo\\MapInfo\\Professional", "ProgramDirectory", dir);
    }
    if (!o.projectionFile.empty()) {
        std::string target = o.programDirectory + "mapinfow.prj";
        // An existing projection file in the program directory is kept, so one changed by the user
        // is not overwritten at the next start.
        if (!win::FileExists(target))
            win::CopyFile(o.projectionFile, target, true);
    }
    std::unique_ptr<Host> host(new Host());
    host->impl_ = std::make_unique<Impl>(o);
    Impl *impl = host->impl_.get();
    // Capturing the raw pointer is sound because the function is stored in the session, which is
    // itself part of *impl. The painter is looked up at every redraw, so SetWindowPainter can be
    // called at any time after Create.
    impl->session.redrawWindow = [impl](Window &w) {
        // A painter takes over the drawing completely; nothing is rendered here and pictures keeps
        // its earlier entry, if it had one.
        if (impl->painter) {
            impl->painter(w.id);
            return;
        }
        int wp = PixelsFor(w.widthInches, impl->options.pixelsPerInch);
        int hp = PixelsFor(w.heightInches, impl->options.pixelsPerInch);
        // A window whose size comes out below 1 or above 20000 pixels on either side is skipped
        // before an image is allocated.
        if (wp < 1 || hp < 1 || wp > 20000 || hp > 20000)
            return;
        QImage image(wp, hp, QImage::Format_RGB32);
        std::string error;
        RenderMap(impl->session, w, &image, &error);
        impl->pictures[w.id] = std::move(image);
    };
    if (o.standardMacroProgram) {
        host->RegisterProgram("OV.MBX", {{"OVCHECK", Variant(kCheckValue)}});
        host->AddButtonPad("OV", StandardTools());
        for (const MenuItemDefinition &item : StandardMenuItems())
            host->AddMenuItem(item);
        // Buttons go into the same map as the menu items, so ids must be distinct across both
        // lists or the later entry replaces the earlier.
        for (const MenuItemDefinition &button : StandardButtons())
            host->AddMenuItem(button);
    }
    // Comes last, so that ovGetActiveObject does not hand out a host whose programs, tools and
    // menu items are still being added.
    if (o.registerRunningObject)
        gRunning = &impl->app;
    return host;
}

void Host::SetWindowPainter(std::function<void(int32_t)> painter) {
    impl_->painter = std::move(painter);
}

HostApplication &Host::Application() {
    return impl_->app;
}
const HostOptions &Host::Options() const {
    return impl_->options;
}

// The program is recorded twice: in the session, and as an automation object that clients find
// through MBApplications. Each gets its own copy of the list of globals, so both have to be
// changed together.
void Host::RegisterProgram(const std::string &name,
                           const std::vector<std::pair<std::string, Variant>> &globals) {
    impl_->session.programs.push_back({name, globals});
    impl_->app.programs.Push(std::make_unique<Program>(name, globals));
}

// The pad is stored under its upper-case name but keeps the given spelling in p.name. Buttons are
// keyed by tool id across all pads, so a tool whose id is already in use replaces the older one,
// even on another pad.
void Host::AddButtonPad(const std::string &pad, const std::vector<ToolDefinition> &tools) {
    ButtonPad p;
    p.name = pad;
    impl_->session.pads[Upper(pad)] = p;
    for (const ToolDefinition &t : tools)
        impl_->session.buttons[t.id] = Button{t, pad, true};
}

void Host::AddMenuItem(const MenuItemDefinition &item) {
    impl_->session.menuItems[item.id] = item;
}

// An unknown id gives an empty string.
std::string Host::MenuItemText(int32_t id) const {
    auto found = impl_->session.menuItems.find(id);
    return found == impl_->session.menuItems.end() ? std::string() : found->second.text;
}

void Host::SetMacroHandlers(MacroHandlers *handlers) {
    impl_->session.macroHandlers = handlers;
}
void Host::SetDialogs(HostDialogs *dialogs) {
    impl_->session.dialogs = dialogs;
}

std::vector<ToolDefinition> Host::StandardTools() {
    return {
        {1118, ToolKind::Click, "callOVPickTool"}, {1114, ToolKind::Drag, "callPointToPoint"},
        {1115, ToolKind::Click, "callViewshed"},   {1119, ToolKind::Click, "callMakeDrape"},
        {1120, ToolKind::Click, "callGridInfo"},   {1121, ToolKind::Polyline, "callCrossSection"},
        {1122, ToolKind::Click, "callRegionInfo"}, {1123, ToolKind::Click, "callLineInfo"},
        {1124, ToolKind::Click, "callGridTrim"},
    };
}

std::vector<MenuItemDefinition> Host::StandardMenuItems() {
    std::vector<MenuItemDefinition> items = {{120997, "H&ide Grid Manager", "callGridManager"}};
    static const char *const kExports[] = {"callQuickLegend",
                                           "callPreferences",
                                           "callovAbout",
                                           "callGridCreateHelp",
                                           "callDataAggHelp",
                                           "callOV2Help",
                                           "callOVTutorial",
                                           "callGridImport",
                                           "callMakeDrape",
                                           "callInterpolate",
                                           "callsvariAnalysis",
                                           "callVoronoi",
                                           "callPointDensity",
                                           "callPointDensity2",
                                           "callModel",
                                           "callGridBuffer",
                                           "callpoly2point",
                                           "callSimplePointAgg",
                                           "callComplexPointAgg",
                                           "callKernelSmoothing",
                                           "callRegiontoGrid",
                                           "callPolygonOverlay",
                                           "callCorrelation",
                                           "callGrouper",
                                           "callPC",
                                           "callSignificance",
                                           "callPA",
                                           "callConvertGrid"};
    // Ids are given by position, so callQuickLegend is 121001 and callVoronoi, the twelfth, is
    // 121012. Inserting or removing a name in the middle changes the id of each one after it; new
    // names belong at the end.
    int32_t id = 121001;
    // Skipping four characters drops the leading "call", so "callVoronoi" is shown as "Voronoi".
    // Each name in the list must therefore start with that prefix.
    for (const char *e : kExports)
        items.push_back({id++, std::string(e + 4), e});
    return items;
}

std::vector<MenuItemDefinition> Host::StandardButtons() {
    return {{1125, "Interpolate", "callInterpolate"}};
}

int32_t Host::CurrentTool() const {
    return impl_->session.CurrentTool();
}
int32_t Host::FrontWindow() const {
    return impl_->session.FrontId();
}
std::vector<int32_t> Host::Windows() const {
    return impl_->session.WindowIds();
}

namespace {

// Click, Drag and Draw call this first and then use s.Front() without a null check, so it must
// stay ahead of them.
bool FrontMap(Session &s, std::string *error) {
    Window *w = s.Front();
    if (!w || w->kind != WindowKind::Map) {
        if (error)
            *error = "No map window is in front.";
        return false;
    }
    return true;
}

// Counterpart of Guard for events from the embedding program: exceptions become false and an
// optional message, and LeaveCall follows in both cases. Unlike Guard it does not write lastError
// itself.
bool RunEvent(Session &s, const CommandState &cmd, std::string *error) {
    s.EnterCall();
    bool ok = true;
    try {
        s.ToolEvent(cmd, s.FrontId());
    } catch (const std::exception &e) {
        if (error)
            *error = e.what();
        ok = false;
    }
    s.LeaveCall();
    return ok;
}

} // namespace

bool Host::Click(double x, double y, std::string *error) {
    Session &s = impl_->session;
    if (!FrontMap(s, error))
        return false;
    CommandState cmd;
    // A click is passed on as a drag of no length, with both ends at the same point. The
    // coordinates are taken to be in the system of the front window.
    cmd.x = cmd.x2 = x;
    cmd.y = cmd.y2 = y;
    cmd.system = s.Front()->system;
    return RunEvent(s, cmd, error);
}

bool Host::Drag(double x1, double y1, double x2, double y2, std::string *error) {
    Session &s = impl_->session;
    if (!FrontMap(s, error))
        return false;
    CommandState cmd;
    cmd.x = x1;
    cmd.y = y1;
    cmd.x2 = x2;
    cmd.y2 = y2;
    cmd.system = s.Front()->system;
    return RunEvent(s, cmd, error);
}

bool Host::Draw(const std::vector<std::pair<double, double>> &points, bool region,
                std::string *error) {
    Session &s = impl_->session;
    if (!FrontMap(s, error))
        return false;
    // Checked before the geometry is built, so points.front() and points.back() below always have
    // something to refer to.
    if (points.size() < (region ? 3u : 2u)) {
        if (error)
            *error = region ? "A region needs three points." : "A polyline needs two points.";
        return false;
    }
    // The finished shape travels with the event as cmd.object and takes the session's current pen
    // and brush. The points are kept as given: for (0, 0), (4, 0), (4, 3) a region gets one ring
    // of three points, and the command runs from (0, 0) to (4, 3). The first point is not
    // repeated, as rings are stored open.
    auto g = std::make_shared<Geometry>();
    g->kind = region ? GeometryKind::Region : GeometryKind::Polyline;
    g->system = s.Front()->system;
    g->pen = s.currentPen;
    g->brush = s.currentBrush;
    std::vector<XY> part;
    for (const auto &[x, y] : points)
        part.push_back({x, y});
    g->parts = {part};
    CommandState cmd;
    cmd.x = points.front().first;
    cmd.y = points.front().second;
    cmd.x2 = points.back().first;
    cmd.y2 = points.back().second;
    cmd.system = g->system;
    cmd.object = g;
    return RunEvent(s, cmd, error);
}

// Called for pointer movements; the callback hears of it only when the status text really changes.
// The new text is stored before the callback is considered, so StatusText is up to date even
// without one.
void Host::PointerAt(double x, double y) {
    Session &s = impl_->session;
    std::string text = s.StatusTextAt(x, y);
    if (text == s.statusText)
        return;
    s.statusText = text;
    if (!s.callback)
        return;
    // A change made by the callback's own statements is passed on after it returns.
    if (s.inCallback)
        return;
    std::string sent;
    // The callback may run statements that change the status text again. If "A" is sent and the
    // callback sets "B", the second round sends "B" and the loop ends once the text stays the
    // same. The limit of four rounds stops a callback that changes it every time, and s.callback
    // is tested again because the call may have removed it.
    for (int rounds = 0; rounds < 4 && s.callback && s.statusText != sent; ++rounds) {
        sent = s.statusText;
        s.inCallback = true;
        // Both arg and sent are locals, so the text being delivered does not change when the
        // callback sets a new s.statusText.
        Variant arg(sent);
        std::string ignored;
        s.callback->Invoke(kDispidSetStatusText, std::span<const Variant>(&arg, 1), nullptr,
                           &ignored);
        s.inCallback = false;
    }
}

std::string Host::StatusText() const {
    return impl_->session.statusText;
}

// Draws a map window at a size chosen by the caller, without touching the stored pictures. For an
// unknown window, one that is not a map, or a size below 1 it returns false and leaves *image as
// it was.
bool Host::RenderWindow(int32_t window, int widthPixels, int heightPixels, QImage *image) {
    Session &s = impl_->session;
    Window *w = s.FindWindow(window);
    if (!w || w->kind != WindowKind::Map || widthPixels < 1 || heightPixels < 1)
        return false;
    *image = QImage(widthPixels, heightPixels, QImage::Format_RGB32);
    std::string error;
    s.EnterCall();
    bool ok = RenderMap(s, *w, image, &error);
    s.LeaveCall();
    return ok;
}

void Host::CloseAll() {
    impl_->session.CloseAll();
}

void Host::LoadRasterHandlers() {
    impl_->handlers.Load();
}

} // namespace ovhost

// Exported with C linkage so that it can be looked up by its plain name. Gives null for a missing
// or different name, and also while no host is registered. The pointer still belongs to the Host
// and must not be used after that is destroyed.
extern "C" OV_EXPORT ovhost::HostApplication *ovGetActiveObject(const char *name) {
    if (name && ovhost::SameWord(name, "MapInfo.Application"))
        return ovhost::gRunning;
    return nullptr;
}
