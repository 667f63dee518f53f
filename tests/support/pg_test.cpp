/*
 * Builds libpq connection strings from the PGHOST, PGPORT, PGUSER and PGPASSWORD environment
 * variables and creates a fresh database per test. PgAdmin wraps one connection for running and
 * reading test statements. freshDatabase sets a flag before its work and clears it only on
 * success, so databaseUnavailable reports a skip or failure from any early return.
 */
#include "tests/support/pg_test.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <memory>

namespace testsupport {
namespace {

// Set by freshDatabase and read through databaseUnavailable.
bool g_unavailable = false;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Quotes a value by the libpq connection-string rules.
std::string connValue(const std::string& v) {
    // Backslash-escapes quotes and backslashes inside single quotes, so O'Brien becomes
    // 'O\'Brien'.
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string connInfo(const std::string& db) {
    return "host=" + connValue(env("PGHOST")) + " port=" + connValue(env("PGPORT")) + " user=" +
           connValue(env("PGUSER")) + " password=" + connValue(env("PGPASSWORD")) + " dbname=" + connValue(db);
}

}  // namespace

std::string envOr(const char* name) { return env(name); }

PgAdmin::PgAdmin(const std::string& info) : conn_(PQconnectdb(info.c_str())) {}
PgAdmin::~PgAdmin() { PQfinish(conn_); }
bool PgAdmin::ok() const { return PQstatus(conn_) == CONNECTION_OK; }

void PgAdmin::exec(const std::string& sql) {
    // The PQclear deleter frees the result on every path, including the return made by a failed
    // ASSERT.
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn_, sql.c_str()), PQclear);
    auto st = PQresultStatus(r.get());
    // A fatal assertion in a void helper returns from exec only, so the calling test body keeps
    // running.
    ASSERT_TRUE(st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn_);
}

std::vector<std::string> PgAdmin::rows(const std::string& sql) {
    std::vector<std::string> out;
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn_, sql.c_str()), PQclear);
    // Only an EXPECT, so the loop still runs; a failed query has no tuples and gives an empty
    // vector.
    EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn_);
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        std::string row;
        for (int j = 0; j < PQnfields(r.get()); ++j) {
            if (j) row += "|";
            // A row (1, NULL, 'a') becomes "1|~|a".
            row += PQgetisnull(r.get(), i, j) ? "~" : PQgetvalue(r.get(), i, j);
        }
        out.push_back(row);
    }
    return out;
}

std::string PgAdmin::one(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() ? "" : r[0];
}

std::vector<std::string> PgAdmin::column(const std::string& sql) {
    std::vector<std::string> out;
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn_, sql.c_str()), PQclear);
    // The status is not checked; a result without rows gives an empty vector.
    for (int i = 0; i < PQntuples(r.get()); ++i) out.emplace_back(PQgetvalue(r.get(), i, 0));
    return out;
}

std::string PgAdmin::literal(const std::string& v) {
    // PQescapeLiteral returns the value with its surrounding quotes in memory that PQfreemem
    // releases; on error it returns null and the result is "".
    char* q = PQescapeLiteral(conn_, v.data(), v.size());
    std::string s = q ? q : "";
    PQfreemem(q);
    return s;
}

bool databaseUnavailable() { return g_unavailable; }

std::string testDatabaseName(const std::string& prefix) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "_" + (info ? info->name() : "");
    // Letters and digits are lower-cased and everything else becomes '_', so prefix "Rt" with test
    // "ReadsOne" gives "rt_readsone".
    for (char& c : name) c = static_cast<char>(std::isalnum(static_cast<unsigned char>(c)) ? std::tolower(c) : '_');
    return name.substr(0, 63);
}

std::string freshDatabase(const std::string& name) {
    g_unavailable = true;
    if (env("PGHOST").empty()) {
        if (env("TRENDOR_REQUIRE_DB") == "1") {
            ADD_FAILURE() << "no test database server (PGHOST unset) but TRENDOR_REQUIRE_DB=1";
        } else {
            // Records a skip like GTEST_SKIP but without returning, so this function can still
            // return "" itself.
            GTEST_MESSAGE_("no test database server (run through make test)",
                           ::testing::TestPartResult::kSkip);
        }
        return "";
    }
    // Connects to the postgres database, because the target may not exist yet and cannot be
    // dropped while connected to it.
    std::unique_ptr<PGconn, decltype(&PQfinish)> admin(PQconnectdb(connInfo("postgres").c_str()), PQfinish);
    if (PQstatus(admin.get()) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot reach the test server: " << PQerrorMessage(admin.get());
        return "";
    }
    // WITH (FORCE) ends other sessions on the old database, and TEMPLATE template0 lets the UTF8
    // encoding be chosen whatever template1 uses.
    for (const std::string& sql : {"DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)",
                                   "CREATE DATABASE \"" + name + "\" ENCODING 'UTF8' TEMPLATE template0"}) {
        std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(admin.get(), sql.c_str()), PQclear);
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
            ADD_FAILURE() << sql << ": " << PQerrorMessage(admin.get());
            return "";
        }
    }
    g_unavailable = false;
    return connInfo(name);
}

}  // namespace testsupport
