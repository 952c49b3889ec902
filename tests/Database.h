#pragma once
// A small SQLite database for the tests, made by running SQL.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "Process.h"

namespace kdx::test {

// The database file Dir/Name made by running Sql.
inline std::string MakeDatabase(const TempDir& Dir, const std::string& Sql, const std::string& Name = "test.db") {
    const std::string path = Dir / Name;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

}  // namespace kdx::test
