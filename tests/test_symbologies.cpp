// The symbology table: one row per symbology in ordinal order, samples that
// pass the truth rules, and forced settings that are what the settings' own
// setters store.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "runtime/Check.h"
#include "runtime/Layout.h"
#include "runtime/Symbologies.h"
#include "Support.h"

using namespace kdx;

namespace {

TEST(Symbologies, OneRowPerSymbologyInOrdinalOrder) {
    for (int i = 0; i < kBarCodeTypeCount; ++i) {
        const auto type = static_cast<TBarCodeType>(i);
        const SymbologyRules& rules = RulesOf(type);
        SCOPED_TRACE(std::string(rules.Identifier));
        EXPECT_EQ(&rules, &Symbologies[static_cast<size_t>(i)]);
        EXPECT_EQ(rules.Type, type);
        EXPECT_EQ(rules.Identifier, BarCodeTypeNames[static_cast<size_t>(i)]);
        EXPECT_EQ(rules.DisplayName, FBarCodeNames[static_cast<size_t>(i)]);
        EXPECT_FALSE(rules.Characters.empty());
        EXPECT_FALSE(rules.Check.Text.empty());
    }
    // A value outside the enumeration has no name and no rule but the
    // neutral ones the driver's helpers answer with.
    const auto outside = static_cast<TBarCodeType>(kBarCodeTypeCount);
    EXPECT_EQ(RulesOf(outside).Identifier, "");
    EXPECT_EQ(RulesOf(outside).Draw, nullptr);
    EXPECT_EQ(AutoSizeExtent(outside, 5, true, TDirection::Horizontal, 1), 0);
    EXPECT_EQ(FirstUnencodable(outside, "x").Position, kAllEncodable);
    EXPECT_EQ(TextBandHeight(outside, 1, false, -11), 5);
}

// Each sample draws on a new control, as it is, and reads back as given.
TEST(Symbologies, SamplesPassTheChecksAtTheDefaultSize) {
    for (const SymbologyRules& rules : Symbologies) {
        SCOPED_TRACE(std::string(rules.Identifier));
        TKordix k;
        k.Code().SetCode(rules.Type);
        k.Code().SetCaption(std::string(rules.Sample));
        test::Messages boxes;
        const TBarCodeCheck r = CheckBarCode(k, 1.0);
        EXPECT_EQ(r.Issue, TBarCodeIssue::None) << r.Message;
        EXPECT_EQ(r.Warning, "");
        EXPECT_EQ(r.Data, rules.Sample);
        EXPECT_TRUE(boxes.texts.empty());
    }
}

// What the table says a symbology forces is what the setters store: each
// setting handed the other value first and then v stores the forced value,
// or v where the setting is free.
TEST(Symbologies, ForcedSettingsAreWhatTheSettersStore) {
    struct Setting {
        const char* name;
        std::function<std::optional<bool>(const SymbologyRules&)> forced;
        std::function<void(TCode&, bool)> set;
        std::function<bool(const TCode&)> get;
    };
    const Setting settings[] = {
        // 0
        {"AutoSize", [](const SymbologyRules& r) { return r.Forced.AutoSize; },
         [](TCode& c, bool v) { c.SetAutoSize(v); }, [](const TCode& c) { return c.AutoSize(); }},
        {"Border", [](const SymbologyRules& r) { return r.Forced.Border; }, [](TCode& c, bool v) { c.SetBorder(v); },
         [](const TCode& c) { return c.Border(); }},
        {"TextOn", [](const SymbologyRules& r) { return r.Forced.TextOn; }, [](TCode& c, bool v) { c.SetTextOn(v); },
         [](const TCode& c) { return c.TextOn(); }},
        {"ControlChars", [](const SymbologyRules& r) { return r.ForcedControlChars(); },
         [](TCode& c, bool v) { c.SetCtrlChar(v); }, [](const TCode& c) { return c.ControlChars(); }},
        // TextAlignment as "is txDensity"
        {"TextAlignment",
         [](const SymbologyRules& r) {
             return r.Forced.TextAlignment ? std::optional<bool>(*r.Forced.TextAlignment == TAlignment::txDensity)
                                           : std::nullopt;
         },
         [](TCode& c, bool v) { c.SetAlignment(v ? TAlignment::txDensity : TAlignment::txLeft); },
         [](const TCode& c) { return c.TextAlignment() == TAlignment::txDensity; }},
    };
    for (const SymbologyRules& rules : Symbologies) {
        for (const Setting& s : settings) {
            for (bool v : {false, true}) {
                SCOPED_TRACE(std::string(rules.Identifier) + " " + s.name + (v ? " true" : " false"));
                TCode c;
                c.SetCode(rules.Type);
                s.set(c, !v);
                s.set(c, v);
                EXPECT_EQ(s.get(c), s.forced(rules).value_or(v));
            }
        }
    }
}

}  // namespace
