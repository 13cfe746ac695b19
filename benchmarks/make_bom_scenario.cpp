// Writes a tcsim scenario of one BOM transfer at a real site's size, and the
// staging database it starts from, for measuring tcsim itself:
//
//   build/bin/make_bom_scenario --lines=N --out=DIR
//
// makes DIR/bom-N.json and DIR/bom-N-staging.sqlite. The scenario runs the
// first deployment's bq-erp-send-boms on a top assembly with N/100 powder
// sub-assemblies of 100 raw-powder lines each (so N lines below the
// sub-assemblies and N/100 above them), drawn from N/5 raw powders, each
// used five times. Every part has a unit and a master form. The database is
// a staging database made from the shipped schema with the scenario's
// account, holding two earlier rows (status "0" and "2") for every BOM line
// and every part the run sends, as earlier transfers leave them: the run
// re-marks them all.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <json/json.h>
#include <ocisub/staging.hpp>

namespace {

// N must be a multiple of this, which main() checks, so the division into sub-assemblies leaves no
// remainder.
const int LINES_PER_ASSEMBLY = 100;
// Written both into the login preference and as the staging database's name; one constant keeps
// the two equal.
const char IDENTIFIER[] = "ERPDB";
// USER and PASSWORD go into the scenario's login preference and into the account created in the
// database, so a change here reaches both.
const char USER[] = "plm_erp";
const char PASSWORD[] = "Erp#2026";
const char OWNER[] = "zhangsan";
const char GROUP[] = "工程部";
const char EARLIER[] = "2026-02-20 10:00:00";

// The scenario's items and the database's earlier rows are both built from one vector of these,
// which is what makes their ids agree.
struct Part {
    std::string id;
    std::string type;  // BQ2_materials, BQ2_powder or BQ2_rawpowder
    // Positions in the vector that holds all parts, not pointers, so they stay valid when
    // push_back reallocates it.
    std::vector<std::size_t> children;
};

// Lays the parts out in a fixed order: the top assembly at 0, the sub-assemblies from 1, then the
// raw powders. N = 500 gives 1 + 5 + 100 = 106 parts, with the powders starting at index 6.
// write_earlier_rows() and site() rely on the top being first.
std::vector<Part> generate(int lines) {
    const int assemblies = lines / LINES_PER_ASSEMBLY, powders = lines / 5;
    std::vector<Part> parts;
    parts.push_back({"T000000", "BQ2_materials", {}});
    for (int a = 0; a < assemblies; ++a) {
        // The size before the push is the index the new sub-assembly is about to get.
        parts[0].children.push_back(parts.size());
        parts.push_back({"S" + std::to_string(100000 + a), "BQ2_powder", {}});
    }
    const std::size_t first_powder = parts.size();
    for (int p = 0; p < powders; ++p) parts.push_back({"R" + std::to_string(100000 + p), "BQ2_rawpowder", {}});
    // Deals the powders out in turn, wrapping round at the end. With N = 1000 there are 200
    // powders: sub-assembly 0 takes 0 to 99, sub-assembly 1 takes 100 to 199, and sub-assembly 2
    // starts again at 0, so ten sub-assemblies use each powder five times. From N = 500 up there
    // are at least 100 powders, so no sub-assembly lists the same one twice.
    for (int a = 0; a < assemblies; ++a)
        for (int k = 0; k < LINES_PER_ASSEMBLY; ++k)
            parts[1 + a].children.push_back(first_powder + (a * LINES_PER_ASSEMBLY + k) % powders);
    return parts;
}

Json::Value date(const char *text) {
    Json::Value value;
    value["date"] = text;
    return value;
}

// The master form's values each kind of part's rows read.
Json::Value form_properties(const Part &part) {
    Json::Value p;
    // The top assembly shares no properties with the other two kinds, hence the early return.
    if (part.type == "BQ2_materials") {
        p["bq2_ckjg"] = "860.00";
        p["bq2_khth"] = "KH-" + part.id;
        p["bq2_cpxh"] = "TZ-2";
        p["bq2_xsfl"] = "内销";
        p["bq2_sqr"] = "张三";
        p["bq2_sqsj"] = date("2026-03-02 09:30:00");
        return p;
    }
    if (part.type == "BQ2_powder") {
        p["bq2_pflx"] = "环氧型";
    } else {
        p["bq2_gg"] = "G-" + part.id;
        p["bq2_ylfl"] = "树脂";
    }
    p["bq2_bzq"] = "12个月";
    p["bq2_lpxtlx"] = part.type == "BQ2_powder" ? "自制" : "外购";
    p["bq2_effective_date"] = date("2026-01-01");
    p["bq2_expiry_date"] = date("2027-12-31");
    return p;
}

// Needs the whole vector besides the part itself, because children are indexes that must be turned
// into item ids.
Json::Value item(const std::vector<Part> &parts, const Part &part) {
    Json::Value out;
    out["item_id"] = part.id;
    out["type"] = part.type;
    out["name"] = part.id;
    out["owner"] = OWNER;
    out["unit"] = "kg";
    Json::Value revision;
    revision["rev"] = "A";
    revision["type"] = part.type + "Revision";
    revision["name"] = part.id;
    revision["owner"] = OWNER;
    revision["master_form"]["id"] = part.id + "/A-master";
    revision["master_form"]["properties"] = form_properties(part);
    // Raw powders have no children and so get neither a BOM view nor a BOM.
    if (!part.children.empty()) {
        out["bom_view"]["id"] = part.id + "-view";
        revision["bom"]["id"] = part.id + "/A-bom";
        // A reference into revision, so the appends below fill it in place; this has to be
        // finished before revision is copied into out.
        Json::Value &lines = revision["bom"]["lines"] = Json::Value(Json::arrayValue);
        int sequence = 0;
        for (std::size_t child : part.children) {
            Json::Value line;
            line["item"] = parts[child].id;
            line["quantity"] = "2";
            // Counts 10, 20, 30 and so on, up to 1000 for the last line of a full sub-assembly,
            // and is written as text like the quantity.
            line["sequence"] = std::to_string(sequence += 10);
            lines.append(line);
        }
    }
    out["revisions"].append(revision);
    return out;
}

Json::Value site(const std::vector<Part> &parts, const std::string &database_file) {
    Json::Value s;
    for (const char *type : {"BQ2_materials", "BQ2_powder", "BQ2_rawpowder"}) {
        // One value serves for both types: append stores a copy, so renaming t afterwards leaves
        // the first entry as it was.
        Json::Value t;
        t["name"] = type;
        t["parent"] = "Item";
        s["types"].append(t);
        t["name"] = std::string(type) + "Revision";
        t["parent"] = "ItemRevision";
        s["types"].append(t);
    }
    s["groups"].append(GROUP);
    Json::Value user;
    user["user_id"] = OWNER;
    user["person"] = "张三";
    user["groups"].append(GROUP);
    s["users"].append(user);
    s["login"]["user"] = OWNER;
    s["login"]["group"] = GROUP;
    Json::Value login;
    login["name"] = "BQ2_ERP_DB_Login_Info";
    for (const char *value : {USER, PASSWORD, IDENTIFIER}) login["values"].append(value);
    s["preferences"].append(login);
    Json::Value classes;
    classes["name"] = "Cust_ERP_PLM_Class_Code_Mapping";
    for (const char *value : {"S1@PW", "R1@RP"}) classes["values"].append(value);
    s["preferences"].append(classes);
    s["units"].append("kg");
    for (const Part &part : parts) s["items"].append(item(parts, part));
    Json::Value workflow;
    workflow["name"] = "结构发布";
    workflow["owner"] = OWNER;
    // Must be the same id that item() gives the top assembly's bom_view.
    workflow["targets"].append(parts[0].id + "-view");
    Json::Value task;
    task["name"] = "传递ERP";
    task["type"] = "EPMDoTask";
    task["owner"] = OWNER;
    workflow["tasks"].append(task);
    s["workflows"].append(workflow);
    Json::Value database;
    database["name"] = IDENTIFIER;
    database["file"] = database_file;
    s["staging_databases"].append(database);
    return s;
}

Json::Value scenario(const std::vector<Part> &parts, int lines, const std::string &database_file) {
    Json::Value out;
    out["title"] = "bq-erp-send-boms on a structure of " + std::to_string(lines) +
                   " lines below its sub-assemblies; every earlier row is re-marked";
    out["site"] = site(parts, database_file);
    out["load"].append("bqxe_itk");
    Json::Value step;
    step["run_handler"] = "bq-erp-send-boms";
    // Workflow name, slash, task name: both halves must match what site() puts into the workflow.
    step["task"] = "结构发布/传递ERP";
    step["expect"]["status"] = 0;
    out["steps"].append(step);
    return out;
}

// Runs SQL that takes no parameters and reports a failure on stderr. SQLite allocates the message,
// so sqlite3_free releases it.
bool exec(sqlite3 *db, const char *sql) {
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "make_bom_scenario: %s: %s\n", sql, message ? message : "");
    sqlite3_free(message);
    return false;
}

// Binds values in order to the statement's parameters, which SQLite numbers from 1. SQLITE_STATIC
// makes SQLite keep the pointers without copying, so the strings must stay alive and unchanged
// until the step is done.
void bind_and_step(sqlite3_stmt *stmt, const std::vector<const std::string *> &values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), values[i]->c_str(), -1, SQLITE_STATIC);
    sqlite3_step(stmt);
    // Makes the statement ready for the next row. A reset keeps the old bindings, so each call has
    // to pass a value for every parameter.
    sqlite3_reset(stmt);
}

// Two earlier rows for every line and every part, in one transaction.
bool write_earlier_rows(const std::string &path, const std::vector<Part> &parts) {
    std::string error;
    if (ocisub::create_staging_database(path, {{USER, PASSWORD}}, &error) != 0) {
        std::fprintf(stderr, "make_bom_scenario: %s\n", error.c_str());
        return false;
    }
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error here instead of becoming a new
    // database with no tables.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "make_bom_scenario: cannot open %s\n", path.c_str());
        // A failed open usually still hands back a handle, which has to be closed.
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt *bom = nullptr, *part = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS, BATCH_ID, COMMIT_TIME) "
                       "VALUES (?, ?, ?, '90', ?)",
                       -1, &bom, nullptr);
    // The literal 'A' is the revision id that item() gives every part.
    sqlite3_prepare_v2(db,
                       "INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS, BATCH_ID, COMMIT_TIME) "
                       "VALUES (?, 'A', ?, '90', ?)",
                       -1, &part, nullptr);
    const std::string earlier = EARLIER;
    // One transaction spares SQLite a commit to disk for every single row.
    bool ok = bom && part && exec(db, "BEGIN");
    for (std::size_t p = 0; ok && p < parts.size(); ++p)
        for (const std::string status : {"0", "2"}) {
            // For N = 500 there are 5 lines under the top and 500 under the sub-assemblies, so two
            // statuses make 1010 BOM rows.
            for (std::size_t child : parts[p].children)
                bind_and_step(bom, {&parts[p].id, &parts[child].id, &status, &earlier});
            // Index 0 is the top assembly, which gets BOM rows but no part rows. N = 500 gives 105
            // other parts and so 210 part rows.
            if (p > 0) bind_and_step(part, {&parts[p].id, &status, &earlier});
        }
    ok = ok && exec(db, "COMMIT");
    // Both statements must be finalized before the close, since sqlite3_close refuses a connection
    // that still has some. Finalizing a null statement does nothing.
    sqlite3_finalize(bom);
    sqlite3_finalize(part);
    sqlite3_close(db);
    return ok;
}

// --NAME=VALUE among the arguments, or empty.
std::string option(int argc, char **argv, const char *name) {
    // The "=" belongs to the prefix, so --linesize=5 is not taken for "lines". The first match
    // wins.
    std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
    return {};
}

}  // namespace

int main(int argc, char **argv) {
    const std::string lines_text = option(argc, argv, "lines"), out = option(argc, argv, "out");
    // A missing or non-numeric option gives 0, which the range check below turns into the usage
    // message.
    const int lines = std::atoi(lines_text.c_str());
    if (out.empty() || lines < 500 || lines > 1000000 || lines % LINES_PER_ASSEMBLY != 0) {
        std::fprintf(stderr, "usage: make_bom_scenario --lines=N --out=DIR (N a multiple of %d, 500 to 1000000)\n",
                     LINES_PER_ASSEMBLY);
        return 2;
    }
    const std::vector<Part> parts = generate(lines);
    const std::string name = "bom-" + std::to_string(lines);
    // The scenario receives this bare name, while the database itself is created under DIR, beside
    // the JSON file.
    const std::string database_file = name + "-staging.sqlite";
    // Clears away the database of an earlier run with the same N. The result is ignored because
    // usually there is none.
    std::remove((out + "/" + database_file).c_str());
    if (!write_earlier_rows(out + "/" + database_file, parts)) return 1;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::ofstream file(out + "/" + name + ".json", std::ios::binary);
    file << Json::writeString(builder, scenario(parts, lines, database_file)) << "\n";
    // A stream that failed to open or to write stays failed, so this single check after the flush
    // covers both.
    if (!file.flush()) {
        std::fprintf(stderr, "make_bom_scenario: cannot write %s/%s.json\n", out.c_str(), name.c_str());
        return 1;
    }
    std::printf("%s/%s.json, %s/%s\n", out.c_str(), name.c_str(), out.c_str(), database_file.c_str());
    return 0;
}
