// Published properties: the class information and property tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/TypInfo.h"
#include "platform/db/Db.h"
#include "runtime/Kdx.h"

namespace kdx {
namespace {

TEST(FormTables, InheritedAndRedeclaredInTableOrder) {
    std::vector<std::string> names;
    std::vector<std::string> defaults;
    for (const TPropInfo* p : GetPropList(TKordix::ClassInfo)) {
        names.emplace_back(p->Name);
        if (p->HasDefault) defaults.push_back(std::string(p->Name) + "=" + std::to_string(p->Default));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Left", "Top", "Width", "Height", "Code", "BackColor",
                                               "BarColor", "Font", "Visible", "DataField", "DataSource"}));
    EXPECT_EQ(defaults, (std::vector<std::string>{"Left=0", "Top=0", "Height=50", "Visible=1"}));
    EXPECT_FALSE(GetPropInfo(TKordix::ClassInfo, "name")->Stored) << "the heading carries the name";
    EXPECT_EQ(GetPropInfo(TKordix::ClassInfo, "DATASOURCE")->ClassType, &TDataSource::ClassInfo);
    EXPECT_TRUE(TSQLiteQuery::ClassInfo.InheritsFrom(TDataSet::ClassInfo));
    EXPECT_FALSE(TDataSource::ClassInfo.InheritsFrom(TDataSet::ClassInfo));
}

TEST(FormTables, AccessorsReachTheSetters) {
    TKordix k;
    TPersistent& code = *GetPropInfo(TKordix::ClassInfo, "Code")->GetObject(k);
    EXPECT_EQ(&code, &k.Code());
    GetPropInfo(TCode::ClassInfo, "Symbology")->SetOrd(code, static_cast<int64_t>(TBarCodeType::EAN_13));
    EXPECT_EQ(k.Code().Symbology(), TBarCodeType::EAN_13);
    const TPropInfo& alignment = *GetPropInfo(TCode::ClassInfo, "TextAlignment");
    alignment.SetOrd(code, static_cast<int64_t>(TAlignment::txDensity));
    alignment.SetOrd(code, static_cast<int64_t>(TAlignment::txLeft));
    EXPECT_EQ(alignment.GetOrd(code), static_cast<int64_t>(TAlignment::txDensity)) << "the setter forces it";
    GetPropInfo(TKordix::ClassInfo, "Visible")->SetOrd(k, 0);
    EXPECT_FALSE(k.Visible);
    EXPECT_EQ(GetPropInfo(TFont::ClassInfo, "Style")->GetOrd(k.Font()), 0);

    TSQLiteQuery q(nullptr);
    GetPropInfo(TSQLiteQuery::ClassInfo, "SQL")->SetStrings(q, {"SELECT 1", "", "FROM t"});
    EXPECT_EQ(q.SQL(), "SELECT 1\n\nFROM t");
    EXPECT_EQ(GetPropInfo(TSQLiteQuery::ClassInfo, "SQL")->GetStrings(q),
              (std::vector<std::string>{"SELECT 1", "", "FROM t"}));
}

TEST(FormTables, ActiveIsKeptWhileLoading) {
    TSQLiteQuery q(nullptr);
    q.BeginLoading();
    q.SetActive(true);
    EXPECT_FALSE(q.Active()) << "opened once loaded";
    EXPECT_THROW(q.Loaded(), EDatabaseError) << "no database file named";
}

}  // namespace
}  // namespace kdx
