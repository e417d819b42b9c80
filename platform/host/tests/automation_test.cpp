// The automation members as the system calls them: by name without regard to case, by the
// dispatch ids, the collections of macro programs and globals, the callback registration,
// the running-object lookup, and the host's registry key.
#include "host_test_support.h"
#include "ovwin/module.h"
#include "ovwin/registry.h"

using namespace hosttest;

namespace {

// Adds to the host fixture the two helpers for calling members by name and for following a
// returned object.
class AutomationTest : public HostTest {
protected:
    // Checks the return code against expect, which is success unless a caller names a failure, and
    // prints the host's error text on a mismatch. The result is handed back in either case.
    ovhost::Variant Call(ovhost::AutomationObject &o, const char *member,
                         std::vector<ovhost::Variant> args = {}, int32_t expect = 0) {
        ovhost::Variant result;
        std::string error;
        EXPECT_EQ(ovhost::InvokeByName(o, member, args, &result, &error), expect)
            << member << ": " << error;
        return result;
    }
    // Uses EXPECT because the fatal ASSERT macros cannot stand in a function that returns a value.
    ovhost::AutomationObject *Object(const ovhost::Variant &v) {
        EXPECT_NE(v.Object(), nullptr);
        return v.Object();
    }
};

TEST_F(AutomationTest, MembersByNameInAnyLetterCase) {
    OpenPoints();
    Call(*app, "do", {"Set Format Number \"9,999.9\""});
    EXPECT_EQ(Call(*app, "Eval", {"TableInfo(pts,8)"}).Text(), "5");
    EXPECT_EQ(Call(*app, "eval", {"format$(1.5, \"#.##\")"}).Text(), "1.5");
    // Late-bound evaluations are answered as text, read as numbers or truth values.
    ovhost::Variant mappable = Call(*app, "EVAL", {"TableInfo(pts,5)"});
    EXPECT_EQ(mappable.Text(), "T");
    EXPECT_TRUE(mappable.ToBool());
    // 5 / 2 is answered as the text of 2.5, which the conversion to a whole number rounds up to 3.
    int32_t rounded = 0;
    EXPECT_TRUE(Call(*app, "Eval", {"5 / 2"}).ToInt32(&rounded));
    EXPECT_EQ(rounded, 3);
    // The typed member keeps the kind.
    ovhost::Variant typed;
    std::string text;
    EXPECT_EQ(app->Eval("TableInfo(pts,5)", &typed, &text), 0);
    // Eval through the C++ member gives a logical, where the late-bound call above gave the text
    // "T".
    EXPECT_EQ(typed.type(), ovhost::Variant::Type::Bool);
    EXPECT_TRUE(Call(*app, "runmenucommand", {int32_t(610)}).ToBool());
    // A failure carries the host's text, which lastErrorMessage answers too.
    ovhost::Variant r;
    std::string error;
    std::vector<ovhost::Variant> args = {ovhost::Variant("Close Table nowhere")};
    EXPECT_EQ(ovhost::InvokeByName(*app, "Do", args, &r, &error), ovhost::kAutomationException);
    EXPECT_EQ(error, "Table nowhere is not open.");
    EXPECT_EQ(Call(*app, "LastErrorMessage").Text(), error);
    // Members that do not exist and arguments of the wrong kind.
    EXPECT_EQ(ovhost::InvokeByName(*app, "Quit", {}, &r, &error), ovhost::kAutomationUnknownMember);
    // A number where statement text is expected has its own return code, apart from the one for a
    // statement that ran and failed.
    std::vector<ovhost::Variant> number = {ovhost::Variant(int32_t(3))};
    EXPECT_EQ(ovhost::InvokeByName(*app, "do", number, &r, &error),
              ovhost::kAutomationBadArguments);
}

TEST_F(AutomationTest, DispatchIdsRunAndEvaluateAsText) {
    OpenPoints();
    std::string error;
    ovhost::Variant r;
    // Moves the table to its second row, which is why pts.Count below reads 20.
    std::vector<ovhost::Variant> statement = {ovhost::Variant("Fetch rec 2 from pts")};
    EXPECT_EQ(app->Invoke(ovhost::kDispidDo, statement, &r, &error), 0) << error;
    std::vector<ovhost::Variant> expression = {ovhost::Variant("pts.Count")};
    EXPECT_EQ(app->Invoke(ovhost::kDispidEval, expression, &r, &error), 0) << error;
    // Count is an integer column, yet the answer through the dispatch id arrives as a string.
    EXPECT_EQ(r.type(), ovhost::Variant::Type::String);
    EXPECT_EQ(r.Text(), "20");
    int32_t id = 0;
    EXPECT_TRUE(app->GetIdOfName("dO", &id));
    EXPECT_EQ(id, ovhost::kDispidDo);
    EXPECT_TRUE(app->GetIdOfName("Eval", &id));
    EXPECT_EQ(id, ovhost::kDispidEval);
    // A failed evaluation by id: a failure with a description.
    std::vector<ovhost::Variant> bad = {ovhost::Variant("TableInfo(x,1)")};
    EXPECT_EQ(app->Invoke(ovhost::kDispidEval, bad, &r, &error), ovhost::kAutomationException);
    EXPECT_EQ(error, "Table x is not open.");
}

TEST_F(AutomationTest, MacroProgramsAndTheirGlobals) {
    // Adds a second program with one global. The count of 2 below includes "OV.MBX", which the
    // host already has as its first.
    host->RegisterProgram("ov.lib", {{"OVCHECK", ovhost::Variant(int32_t(7))}});
    ovhost::AutomationObject *programs = app->MBApplications();
    EXPECT_EQ(Call(*programs, "Count").Text(), "2");
    // Items are numbered from 1, so with two programs the request for item 3 further down must
    // fail.
    ovhost::AutomationObject *first = Object(Call(*programs, "Item", {int32_t(1)}));
    EXPECT_EQ(Call(*first, "Name").Text(), "OV.MBX");
    ovhost::AutomationObject *globals = Object(Call(*first, "mbGlobals"));
    EXPECT_EQ(Call(*globals, "count").Text(), "1");
    ovhost::AutomationObject *check = Object(Call(*globals, "Item", {int32_t(1)}));
    EXPECT_EQ(Call(*check, "Name").Text(), "OVCHECK");
    EXPECT_EQ(Call(*check, "value").Text(), std::to_string(ovhost::Host::kCheckValue));
    ovhost::AutomationObject *second = Object(Call(*programs, "item", {int32_t(2)}));
    EXPECT_EQ(Call(*second, "Name").Text(), "ov.lib");
    Call(*programs, "Item", {int32_t(3)}, ovhost::kAutomationException);
    // The automation form of the same member.
    ovhost::Variant v = Call(*app, "MBApplications");
    // Compares pointers: the late-bound member has to hand out the same collection object as the
    // C++ member.
    EXPECT_EQ(v.Object(), programs);
}

// A callback that records the status texts it receives. Setting host makes it move the pointer
// from inside the call, and setting fail makes it report an error, so the two awkward behaviours
// can be switched on separately.
class Watcher : public ovhost::AutomationObject {
public:
    virtual ~Watcher() = default;
    // Knows no names, so the host can reach it only by the fixed dispatch id that Invoke checks.
    bool GetIdOfName(std::string_view, int32_t *) override { return false; }
    int32_t Invoke(int32_t id, std::span<const ovhost::Variant> args, ovhost::Variant *,
                   std::string *description) override {
        EXPECT_EQ(id, ovhost::kDispidSetStatusText);
        texts.push_back(args[0].Text());
        if (host) {
            // The callback's own statements change the status text: no second call now.
            host->PointerAt(1, 1);
        }
        if (fail) {
            *description = "refused";
            return ovhost::kAutomationException;
        }
        return 0;
    }
    std::vector<std::string> texts;
    ovhost::Host *host = nullptr;
    bool fail = false;
};

TEST_F(AutomationTest, TheStatusCallbackUntilTheHostCancelsIt) {
    OpenPoints();
    Do("Map From pts Set map window frontwindow() Display position");
    Watcher w;
    w.host = host.get();
    // The first call is refused, and the second one must arrive all the same: an error from the
    // callback does not cancel it.
    w.fail = true;
    std::string error;
    EXPECT_EQ(
        app->SetCallBack(ovhost::Variant(static_cast<ovhost::AutomationObject *>(&w)), &error), 0);
    host->PointerAt(500150.5, 2000.25);
    // The change made inside the call came after it: one more call with that text.
    ASSERT_EQ(w.texts.size(), 2u);
    // The position is the part before the first tab; the zoom follows after it.
    EXPECT_EQ(w.texts[0].substr(0, w.texts[0].find('\t')), "500150.50 2000.25 m");
    EXPECT_EQ(w.texts[1].substr(0, w.texts[1].find('\t')), "1.00 1.00 m");
    EXPECT_NE(w.texts[0].find("\tZoom: "), std::string::npos);
    w.host = nullptr;
    // Registering the application object itself takes the watcher out. The next pointer move still
    // updates the host's status text but adds nothing to w.texts.
    EXPECT_EQ(
        app->SetCallBack(ovhost::Variant(static_cast<ovhost::AutomationObject *>(app)), &error), 0);
    host->PointerAt(500300, 3000);
    EXPECT_EQ(w.texts.size(), 2u);
    EXPECT_EQ(host->StatusText().substr(0, 19), "500300.00 3000.00 m");
    // An empty variant is not accepted as a callback.
    EXPECT_NE(app->SetCallBack(ovhost::Variant(), &error), 0);
}

// A host whose map windows show longitude and latitude in degrees, minutes and seconds.
class DmsHost : public AutomationTest {
protected:
    ovhost::HostOptions Options() override {
        ovhost::HostOptions o;
        o.displayDms = true;
        return o;
    }
};

TEST_F(DmsHost, LongitudeAndLatitudeReadInDegreesMinutesAndSeconds) {
    OpenPoints();
    Do("Map From pts Set map window frontwindow() Display position");
    // The option alone turns this answer to "T".
    EXPECT_EQ(Eval("MapperInfo(frontwindow(), 21)"), "T");
    // Another system keeps its decimal numbers.
    host->PointerAt(500150.5, 2000.25);
    EXPECT_EQ(host->StatusText().substr(0, 19), "500150.50 2000.25 m");
    Do("Set map CoordSys Earth Projection 1, 104");
    // -12.26 splits into 12 degrees, 0.26 * 60 = 15.6 minutes, and 0.6 * 60 = 36 seconds. -0.5
    // must keep its minus sign although the degrees are 0. 1.99999999 has 59.99996 seconds, which
    // round to 60 and carry up to 2 degrees, and -0.00001 rounds to zero and loses its sign.
    struct Case {
        double x, y;
        const char *text;
    } cases[] = {
        {-12.26, 3, "-12\u00B015'36.0\" 3\u00B00'0.0\""},
        {-0.5, 45.51, "-0\u00B030'0.0\" 45\u00B030'36.0\""},
        {1.99999999, -0.00001, "2\u00B00'0.0\" 0\u00B00'0.0\""},
    };
    for (const Case &c : cases) {
        host->PointerAt(c.x, c.y);
        std::string text = host->StatusText();
        EXPECT_EQ(text.substr(0, text.find('\t')), c.text);
        EXPECT_NE(text.find("\tZoom: "), std::string::npos) << text;
    }
}

TEST_F(AutomationTest, TheRunningObjectAndTheHostsRegistryKey) {
    win::Module core = win::GetModuleHandle("ovhostcore.so");
    ASSERT_NE(core, nullptr);
    auto lookup =
        reinterpret_cast<ovGetActiveObjectFn>(win::GetProcAddress(core, "ovGetActiveObject"));
    ASSERT_NE(lookup, nullptr);
    // The lookup ignores letter case and gives the very object the fixture holds.
    EXPECT_EQ(lookup("MapInfo.Application"), app);
    EXPECT_EQ(lookup("mapinfo.application"), app);
    EXPECT_EQ(lookup("MapInfo.Runtime"), nullptr);
    std::string dir;
    ASSERT_TRUE(
        win::RegReadString("software\\mapinfo\\mapinfo\\professional", "programdirectory", &dir));
    // The registry value has no trailing slash, while the host's option and ProgramDirectory$ have
    // one.
    EXPECT_EQ(dir + "/", host->Options().programDirectory);
    EXPECT_EQ(Eval("ProgramDirectory$()"), dir + "/");
    EXPECT_LE(dir.size() + 1, 260u);
    // Destroying the host must also take it out of the lookup, or a caller would get a pointer to
    // a dead object.
    host.reset();
    EXPECT_EQ(lookup("MapInfo.Application"), nullptr);
    // Gives the fixture a live host and a valid app pointer again.
    host = ovhost::Host::Create();
    app = &host->Application();
}

} // namespace
