// What a BOM transfer run costs: bq-erp-send-boms on generated structures
// of N BOM lines, against its floor, the same statements in the same order
// issued straight into SQLite with prepared statements in one transaction.
//
// The structure: a top assembly with N/20 powder sub-assemblies of 19
// raw-powder lines each, drawn from 3N/20 raw powders, so about one part per
// five lines and each raw powder used some six times. Every part has a unit
// and a master form; the staging tables hold two earlier rows for every key
// the run re-marks (status "0" and "2"). Each round starts from a copy of
// that database.
//
// The run writes its console lines to /dev/null and its system log to a
// file, as a server does (send_boms), or drops the log's lines
// (send_boms_no_syslog), which tells what the lines of every statement
// cost. The floor's values are made before its clock starts, so that it is
// the database's work alone. The rounds alternate (alternating_rounds.hpp):
//
//   build/bin/bench_erp_send_boms [--rounds=11] [--lines=N]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <epm/epm.h>
#include <ocisub/staging.hpp>
#include <tcserver/host.hpp>

#include "erp_handlers.h"
#include "alternating_rounds.hpp"
#include "quiet_console.hpp"
#include "staging_tables.h"

namespace fs = std::filesystem;

namespace {

const char identifier[] = "BENCH_BOMS";
const char user[] = "bench";
const char password[] = "bench-password";
const char run_time[] = "2026/03/05 08:09:10";
const char stored_run_time[] = "2026-03-05 08:09:10";
const char valid_date[] = "2026-01-01 00:00:00";
const char invalid_date[] = "2028-01-01 00:00:00";

// The benchmark's own folder, removed when the program ends.
const fs::path &scratch() {
    struct Folder {
        fs::path path;
        Folder() {
            std::string pattern = (fs::temp_directory_path() / "bench-erp-boms-XXXXXX").string();
            if (::mkdtemp(pattern.data())) path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            if (!path.empty()) fs::remove_all(path, ignored);
        }
    };
    static Folder folder;
    return folder.path;
}

// ---- the structure -------------------------------------------------------------------

struct Part {
    std::string id;
    std::string type;  // BQ2_materials, BQ2_powder or BQ2_rawpowder
    std::vector<int> children;
};

struct Structure {
    std::vector<Part> parts;  // the top assembly first
};

Structure generate(int lines) {
    Structure s;
    const int assemblies = lines / 20, powders = 3 * lines / 20;
    s.parts.push_back({"T000000", "BQ2_materials", {}});
    for (int a = 0; a < assemblies; ++a) {
        s.parts[0].children.push_back(static_cast<int>(s.parts.size()));
        s.parts.push_back({"S" + std::to_string(100000 + a), "BQ2_powder", {}});
    }
    const int first_powder = static_cast<int>(s.parts.size());
    for (int p = 0; p < powders; ++p) s.parts.push_back({"R" + std::to_string(100000 + p), "BQ2_rawpowder", {}});
    for (int a = 0; a < assemblies; ++a)
        for (int k = 0; k < 19; ++k) s.parts[1 + a].children.push_back(first_powder + (a * 19 + k) % powders);
    return s;
}

// ---- the site ------------------------------------------------------------------------------

// The text properties of each kind of part's master form (its dates apart).
std::vector<const char *> form_texts(const std::string &type) {
    if (type == "BQ2_materials") return {"bq2_ckjg", "bq2_khth", "bq2_cpxh", "bq2_xsfl", "bq2_sqr"};
    if (type == "BQ2_powder") return {"bq2_pflx", "bq2_bzq", "bq2_lpxtlx"};
    return {"bq2_ylfl", "bq2_gg", "bq2_bzq", "bq2_lpxtlx"};
}

tag_t build_site(const Structure &s) {
    tcs::reset();
    for (const char *type : {"BQ2_materials", "BQ2_powder", "BQ2_rawpowder"}) {
        tcs::define_type(type, "Item", type);
        tcs::define_type(std::string(type) + "Revision", "ItemRevision", std::string(type) + "Revision");
    }
    tag_t group = tcs::create_group("engineering");
    tcs::login(tcs::create_user("bench", "bench", {group}), group);
    tcs::define_preference("BQ2_ERP_DB_Login_Info", tcs::Scope::site, {user, password, identifier});
    tcs::define_preference("Cust_ERP_PLM_Class_Code_Mapping", tcs::Scope::site, {"S1000@PW", "R1000@RP"});
    EPM_register_action_handler("bq-erp-send-boms", "bq-erp-send-boms", erp_send_boms_handler);
    tag_t kg = tcs::create_unit_of_measure("kg");
    date_t valid{}, invalid{};
    tcs::parse_date(valid_date, valid);
    tcs::parse_date(invalid_date, invalid);

    std::vector<tag_t> items, revisions;
    for (const Part &p : s.parts) {
        tag_t item = tcs::create_item(p.type, p.id, p.id);
        tcs::set_unit_of_measure(item, kg);
        tag_t revision = tcs::create_revision(item, p.type + "Revision", "A", p.id);
        tag_t form = tcs::create_object("ItemRevision Master", p.id + "/A-master");
        for (const char *text : form_texts(p.type)) tcs::put_property(form, text, tcs::text_value("v"));
        if (p.type == "BQ2_materials") {
            tcs::put_property(form, "bq2_sqsj", tcs::date_value(valid));
        } else {
            tcs::put_property(form, "bq2_effective_date", tcs::date_value(valid));
            tcs::put_property(form, "bq2_expiry_date", tcs::date_value(invalid));
        }
        tcs::add_relation(revision, "IMAN_master_form", form);
        items.push_back(item);
        revisions.push_back(revision);
    }
    tag_t top_view = NULLTAG;
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
        if (s.parts[i].children.empty()) continue;
        tag_t view = tcs::create_bom_view(items[i], "PSBOMView", s.parts[i].id + "-view");
        tag_t bvr = tcs::create_bom_view_revision(view, revisions[i], "PSBOMViewRevision", s.parts[i].id + "/A-bom");
        int seq = 0;
        for (int child : s.parts[i].children)
            tcs::add_bom_line(bvr, {items[static_cast<std::size_t>(child)], "2", std::to_string(seq += 10), ""});
        if (i == 0) top_view = view;
    }
    tag_t task = tcs::create_job("bench");
    tcs::add_attachment(task, top_view, EPM_target_attachment);
    return task;
}

// ---- the staging database ---------------------------------------------------------

void exec(sqlite3 *db, const std::string &sql) {
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "");
        std::exit(1);
    }
}

// Two earlier rows for every BOM line and every part of the structure; made
// once for each size, for the run and its floor alike.
std::string make_template(const Structure &s, int lines) {
    std::string path = (scratch() / ("template-" + std::to_string(lines) + ".sqlite")).string();
    if (fs::exists(path)) return path;
    std::string error;
    if (ocisub::create_staging_database(path, {{user, password}}, &error) != 0) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    exec(db, "BEGIN");
    sqlite3_stmt *bom = nullptr, *part = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO ERP_BOM_TABLE (P_NUMBER, PART_NUMBER, STATUS) VALUES (?, ?, ?)", -1, &bom,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO ERP_PART_INFO_TABLE (PART_NAMBER, REVISION, STATUS) VALUES (?, 'A', ?)", -1,
                       &part, nullptr);
    for (const Part &p : s.parts)
        for (const char *status : {"0", "2"}) {
            for (int child : p.children) {
                sqlite3_bind_text(bom, 1, p.id.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(bom, 2, s.parts[static_cast<std::size_t>(child)].id.c_str(), -1, SQLITE_STATIC);
                sqlite3_bind_text(bom, 3, status, -1, SQLITE_STATIC);
                sqlite3_step(bom);
                sqlite3_reset(bom);
            }
            sqlite3_bind_text(part, 1, p.id.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(part, 2, status, -1, SQLITE_STATIC);
            sqlite3_step(part);
            sqlite3_reset(part);
        }
    sqlite3_finalize(bom);
    sqlite3_finalize(part);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return path;
}

std::string fresh_database(const std::string &template_path) {
    std::string path = (scratch() / "staging.sqlite").string();
    for (const char *suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
    fs::copy_file(template_path, path);
    ocisub::register_connect_identifier(identifier, path);
    return path;
}

// ---- the floor --------------------------------------------------------------------------

struct BomRowValues {
    std::string seq, parent, component;
};

// The BOM rows in the order the walk makes them: a component's own lines
// before its line, a sub-assembly's lines once for every use.
void walk(const Structure &s, int part, std::vector<BomRowValues> &rows) {
    int seq = 0;
    for (int child : s.parts[static_cast<std::size_t>(part)].children) {
        walk(s, child, rows);
        rows.push_back({std::to_string(seq += 10), s.parts[static_cast<std::size_t>(part)].id,
                        s.parts[static_cast<std::size_t>(child)].id});
    }
}

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const std::string &sql) {
        sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement &text(int i, const std::string &v) {
        if (v.empty())
            sqlite3_bind_null(stmt, i);
        else
            sqlite3_bind_text(stmt, i, v.c_str(), static_cast<int>(v.size()), SQLITE_STATIC);
        return *this;
    }
    void run() {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
};

std::string placeholders(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += i ? ",?" : "?";
    return out;
}

std::string column_list(const staging_layout &layout) {
    std::string out;
    for (int i = 0; i < layout.column_count; ++i) out += std::string(i ? "," : "") + layout.columns[i].name;
    return out;
}

void issue_floor(sqlite3 *db, const Structure &s, const std::vector<BomRowValues> &bom_rows,
                 const std::vector<int> &part_order) {
    Statement next_batch(db,
                         "UPDATE OCISUB_SEQUENCES SET LAST_NUMBER = LAST_NUMBER + INCREMENT_BY WHERE SEQUENCE_NAME = "
                         "'BATCH_ID_SEQUENCE'");
    Statement read_batch(db, "SELECT LAST_NUMBER FROM OCISUB_SEQUENCES WHERE SEQUENCE_NAME = 'BATCH_ID_SEQUENCE'");
    Statement remark_parent(db,
                            "UPDATE ERP_BOM_TABLE SET STATUS = ?, OPERATE_TIME = ? WHERE P_NUMBER = ? AND STATUS = ?");
    Statement remark_line(
        db,
        "UPDATE ERP_BOM_TABLE SET STATUS = ?, OPERATE_TIME = ? WHERE P_NUMBER = ? AND STATUS = ? AND PART_NUMBER = ?");
    Statement insert_bom(db, "INSERT INTO ERP_BOM_INFO_TABLE (" + column_list(erp_bom_layout) + ") VALUES (" +
                                 placeholders(ERP_BOM_FIELDS) + ")");
    Statement remark_part(db,
                          "UPDATE ERP_PART_INFO_TABLE SET STATUS = ?, OPERATE_TIME = ? WHERE PART_NAMBER = ? AND "
                          "REVISION = ? AND STATUS = ?");
    Statement insert_part(db, "INSERT INTO ERP_PART_INFO_TABLE (" + column_list(erp_part_layout) + ") VALUES (" +
                                  placeholders(ERP_PART_FIELDS) + ")");
    next_batch.run();
    read_batch.run();
    exec(db, "BEGIN");
    for (const BomRowValues &r : bom_rows) {
        remark_parent.text(1, "4").text(2, run_time).text(3, r.parent).text(4, "0").run();
        remark_parent.text(1, "3").text(2, run_time).text(3, r.parent).text(4, "2").run();
    }
    for (const BomRowValues &r : bom_rows) {
        remark_line.text(1, "1").text(2, run_time).text(3, r.parent).text(4, "0").text(5, r.component).run();
        insert_bom.text(1, r.seq)
            .text(2, r.parent)
            .text(3, "A")
            .text(4, r.component)
            .text(5, "A")
            .text(6, "2")
            .text(7, "kg")
            .text(8, "")
            .text(9, "")
            .text(10, valid_date)
            .text(11, invalid_date)
            .text(12, "0")
            .text(13, "bench")
            .text(14, stored_run_time)
            .text(15, "1")
            .text(16, "PLM")
            .run();
    }
    for (int p : part_order) {
        const Part &part = s.parts[static_cast<std::size_t>(p)];
        remark_part.text(1, "4").text(2, run_time).text(3, part.id).text(4, "A").text(5, "0").run();
        remark_part.text(1, "3").text(2, run_time).text(3, part.id).text(4, "A").text(5, "2").run();
        bool raw = part.type == "BQ2_rawpowder";
        insert_part.text(1, part.id)
            .text(2, part.id)
            .text(3, "A")
            .text(4, raw ? "v" : "")
            .text(5, "")
            .text(6, "")
            .text(7, "kg")
            .text(8, "v")
            .text(9, "v")
            .text(10, raw ? "" : "v")
            .text(11, raw ? "v" : "")
            .text(12, "")
            .text(13, "")
            .text(14, "")
            .text(15, "")
            .text(16, raw ? u8"原材料粉" : u8"配方粉")
            .text(17, valid_date)
            .text(18, invalid_date)
            .text(19, "0")
            .text(20, "bench")
            .text(21, stored_run_time)
            .text(22, "1")
            .text(23, "PLM")
            .run();
    }
    exec(db, "COMMIT");
}

// ---- the benchmarks ------------------------------------------------------------------------

// The structure, its staging template and the site of one size, made once
// for all its rounds.
struct Sized {
    int lines = 0;
    Structure structure;
    std::string template_path;
    std::vector<BomRowValues> bom_rows;
    std::vector<int> part_order;  // every component, in the order the server made them
    tag_t task = NULLTAG;
};

Sized &sized(int lines) {
    static Sized current;
    if (current.lines == lines) return current;
    current = Sized();
    current.lines = lines;
    current.structure = generate(lines);
    current.template_path = make_template(current.structure, lines);
    walk(current.structure, 0, current.bom_rows);
    for (std::size_t p = 1; p < current.structure.parts.size(); ++p) current.part_order.push_back(static_cast<int>(p));
    current.task = build_site(current.structure);
    return current;
}

void send_boms(benchmark::State &state, int lines, bool system_log) {
    Sized &s = sized(lines);
    tcs::set_syslog_path(system_log ? (scratch() / "syslog.gbk").string() : std::string());
    for (auto _ : state) {
        state.PauseTiming();
        fresh_database(s.template_path);
        state.ResumeTiming();
        QuietConsole quiet;
        auto status = tcs::run_handler("bq-erp-send-boms", s.task, {});
        if (!status || *status != 0) state.SkipWithError("the run failed");
    }
    tcs::set_syslog_path(std::string());
    state.SetItemsProcessed(state.iterations() * lines);
}

void floor_of(benchmark::State &state, int lines) {
    Sized &s = sized(lines);
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = fresh_database(s.template_path);
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        exec(db, "PRAGMA journal_mode=WAL");
        state.ResumeTiming();
        issue_floor(db, s.structure, s.bom_rows, s.part_order);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

}  // namespace

// Each size's rounds alternate: floor, the run with its system log, the
// run without, floor, ... (--rounds=N turns, 11 unless told); --lines=N
// measures one size alone, which makes the peak resident set printed at
// the end that size's.
int main(int argc, char **argv) {
    const int rounds = alternating::take_option(&argc, argv, "--rounds", 11);
    const int only = alternating::take_option(&argc, argv, "--lines", 0);
    std::vector<alternating::Turn> turns;
    for (int lines : {1000, 10000, 100000}) {
        if (only && lines != only) continue;
        const std::string size = std::to_string(lines);
        alternating::Round floor{"floor/" + size, [lines](benchmark::State &st) { floor_of(st, lines); }};
        alternating::Round logged{"send_boms/" + size, [lines](benchmark::State &st) { send_boms(st, lines, true); }};
        alternating::Round unlogged{"send_boms_no_syslog/" + size,
                                    [lines](benchmark::State &st) { send_boms(st, lines, false); }};
        alternating::register_turns(rounds, floor, {logged, unlogged});
        turns.push_back({floor.name, {logged.name, unlogged.name}});
    }
    int rc = alternating::run(argc, argv, turns);
    std::printf("peak resident set: %.0f MB\n", alternating::peak_rss_mb());
    return rc;
}
