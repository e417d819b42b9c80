// A started ovdesk for the in-process tests: the host stand-in with the statements on
// record, the test program directory "full", a registry of the test's own.
#pragma once
#include <gtest/gtest.h>

#include "desk_test_support.h"
#include "host_statements.h"
#include "ovdesk/ovdesk.h"

namespace desktest {

class StartedDesk : public testing::Test {
protected:
    FreshRegistry registry;
    std::unique_ptr<ovhost::Host> host = MakeHost(Fixture("full"));
    RecordingHost recording{host->Application()};
    MessageLog messages;

    void SetUp() override {
        ASSERT_EQ(initDll(ovhost::Host::kCheckValue, 1, &recording), 0) << messages.Joined();
        messages.Clear();
        recording.statements.clear();
    }
    void TearDown() override { clearDll(); }

    void Do(const std::string &statements) { ovtest::HostDo(host->Application(), statements); }
    std::string Eval(const std::string &expression) {
        return ovtest::HostEval(host->Application(), expression);
    }
};

} // namespace desktest
