// The plan designer's query to korvelan-batch's command line: each option
// one argument (so that no value can become an option), only the options
// an endpoint offers, bounded sizes; and the command's message without
// the line meant for a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/design_api.h"

namespace serve {
namespace {

using Args = std::vector<std::string>;

TEST(DesignArguments, QueriesBecomeOneArgumentPerOption) {
    const struct {
        const char* Target;
        Args Expected;
    } cases[] = {
        {"/api/design?aql=0.01&alpha=0.05", {"design", "--aql=0.01", "--alpha=0.05", "--json"}},
        // Empty values and bare names are flags; json is always given once.
        {"/api/design?variables=&sigma=known&json",
         {"design", "--variables", "--sigma=known", "--json"}},
        {"/api/oc?variables&json=", {"oc", "--variables", "--json"}},
        // Escapes decoded; a value starting with '-' stays the value.
        {"/api/oc?sample-size=50%2C50&accept=-1,3",
         {"oc", "--sample-size=50,50", "--accept=-1,3", "--json"}},
        {"/api/posterior?beta-prior=1%2C20&&found=2&",
         {"posterior", "--beta-prior=1,20", "--found=2", "--json"}},
        // A value that looks like another option is still only a value.
        {"/api/oc?accept=--csv%3D%2Ftmp%2Fx", {"oc", "--accept=--csv=/tmp/x", "--json"}},
        {"/api/plan", {"plan", "--json"}},
    };
    for (const auto& c : cases) {
        Args args;
        std::string error;
        EXPECT_TRUE(DesignArguments(c.Target, args, error)) << c.Target << ": " << error;
        EXPECT_EQ(args, c.Expected) << c.Target;
    }
}

TEST(DesignArguments, RefusesWhatNoEndpointOffers) {
    const std::string many = [] {
        std::string q = "/api/oc?";
        for (int k = 0; k < 33; ++k) q += "to=0.1&";
        return q;
    }();
    const struct {
        std::string Target, Word;
    } cases[] = {
        {"/api/oc?csv=x", "'csv'"},
        {"/api/oc?c%73v=x", "'csv'"},  // an escaped name is the same name
        {"/api/design?png=x", "'png'"},
        {"/api/plan?scenario=x", "'scenario'"},
        {"/api/plan?prior-csv=x", "'prior-csv'"},
        {"/api/posterior?csv=x", "'csv'"},
        {"/api/oc?-n=5", "'-n'"},  // short names are not offered
        {"/api/oc?--csv=x", "'--csv'"},
        {"/api/design?sample-size=5", "'sample-size'"},  // an option of another command
        {"/api/run?pmin=0.1", "no such computation"},
        {"/api/oc/../run", "no such computation"},
        {"/api/oc?to=" + std::string(65, '1'), "longer than 64"},
        {"/api/oc?to=0.1%0A--csv", "control"},
        {many, "more than 32"},
        {"/api/oc?" + std::string(2100, 'x'), "longer than 2048"},
    };
    for (const auto& c : cases) {
        Args args;
        std::string error;
        EXPECT_FALSE(DesignArguments(c.Target, args, error)) << c.Target;
        EXPECT_NE(error.find(c.Word), std::string::npos) << c.Target << ": " << error;
    }
}

TEST(DesignArguments, CommandMessageDropsTheHelpHint) {
    EXPECT_EQ(CommandMessage("korvelan-batch: --aql needs --alpha\n"
                             "Try 'korvelan-batch design --help' for more information.\n"),
              "korvelan-batch: --aql needs --alpha\n");
    EXPECT_EQ(CommandMessage("korvelan-batch: a\nkorvelan-batch: b"),
              "korvelan-batch: a\nkorvelan-batch: b\n");
    EXPECT_EQ(CommandMessage(""), "");
}

}  // namespace
}  // namespace serve
