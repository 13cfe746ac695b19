// The argument syntax here is the handlers' own: "-Name=value", names
// compared without letter case; a mapping value is entries separated by
// ";", each "a=b".
#include "handler_arguments.hpp"

#include <cctype>
#include <map>

#include <fclasses/tc_date.h>
#include <tc/tc.h>
#include <tcserver/host.hpp>

#include "scenario.hpp"

#include "charset.hpp"
#include "nearest_name.hpp"
#include "site/objects.hpp"

namespace tcsim {

namespace {

// GBK texts, as the handlers compare them.
const char APPLICANT[] = "\xC9\xEA\xC7\xEB\xC8\xCB";  // 申请人
const char PREPARATION[] = "\xB1\xE0\xD6\xC6";        // 编制

// Serves comparison only; messages show a name as it was written. The cast to unsigned char is
// needed because a GBK byte above 0x7F may be a negative char, which std::tolower must not be
// given.
std::string lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every value of an argument, by its name in lower case.
std::multimap<std::string, std::string> values_by_name(const std::vector<std::string> &arguments) {
    std::multimap<std::string, std::string> values;
    for (const std::string &a : arguments) {
        // Only the first "=" parts the name from the value, so "-SignUserName=a=b" gives
        // "signusername" and "a=b".
        std::size_t eq = a.find('=');
        // rfind('-', 0) looks at position 0 alone, so one leading "-" is dropped if there is one,
        // and the length shrinks with it: in "-Ab=1" the "=" is at 3 and the name takes 2
        // characters.
        std::string name =
            a.substr(a.rfind('-', 0) == 0 ? 1 : 0, eq == std::string::npos ? std::string::npos : eq - (a[0] == '-'));
        // A bare "-Name" is held as an empty value, just like "-Name=". Repeated names all stay,
        // in the order given, which check_form_handler relies on to take the last date format.
        values.emplace(lower(name), eq == std::string::npos ? std::string() : a.substr(eq + 1));
    }
    return values;
}

// "a=b;c=d" as pairs; pieces without "=" are left out, as the handlers do.
std::vector<std::pair<std::string, std::string>> pairs_of(const std::string &value) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t from = 0;
    while (from < value.size()) {
        std::size_t end = value.find(';', from);
        std::string piece = value.substr(from, end == std::string::npos ? std::string::npos : end - from);
        std::size_t eq = piece.find('=');
        // A piece that ends at its first "=" is left out too. A second "=" ends the value: "a=b=c"
        // gives "a" and "b". Without a second one the length becomes very large and substr stops
        // at the end of the piece.
        if (eq != std::string::npos && eq + 1 < piece.size())
            pairs.emplace_back(piece.substr(0, eq), piece.substr(eq + 1, piece.find('=', eq + 1) - eq - 1));
        // No ";" follows, so this was the last piece. Going on would wrap end + 1 to 0 and read
        // the value from its start again.
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return pairs;
}

// A target revision with its master form. The form is borrowed from the scenario, so the scenario
// must outlive this and its items must not change meanwhile.
struct TargetForm {
    std::string revision;  // GBK reference
    const FormSpec *form;
};

// The workflow is the part of the task path before the first "/": "A/B/C" looks for "A", and a
// path without "/" is taken whole. The result points into the scenario and is null when no root
// task has that name.
const WorkflowSpec *workflow_of(const Scenario &scenario, const std::string &task) {
    std::string name = task.substr(0, task.find('/'));
    for (const WorkflowSpec &wf : scenario.site.objects.workflows)
        if (wf.root.name == name) return &wf;
    return nullptr;
}

// Follows the order of the workflow's targets, each compared as "item_id/rev". A target that
// matches no revision, or one without a master form, adds nothing and is not reported here.
std::vector<TargetForm> target_forms(const WorkflowSpec &wf, const Scenario &scenario) {
    std::vector<TargetForm> forms;
    for (const std::string &target : wf.targets)
        for (const ItemSpec &item : scenario.site.objects.items)
            for (const RevisionSpec &rev : item.revisions)
                if (item.item_id + "/" + rev.rev == target && rev.has_master_form)
                    forms.push_back({target, &rev.master_form});
    return forms;
}

// Names compare byte for byte, letter case included, unlike the names of arguments. Null means the
// form has no such property; otherwise the result points into the form.
const tcs::Value *property_of(const FormSpec &form, const std::string &name) {
    for (const PropertySpec &p : form.properties)
        if (p.name == name) return &p.value;
    return nullptr;
}

// Completes the phrase "holds a ..." in the findings. Only a text tells whether it is a list; a
// kind without a case of its own becomes "other".
const char *kind_name(const tcs::Value &v) {
    switch (v.kind) {
    case tcs::Kind::text: return v.list ? "text list" : "text";
    case tcs::Kind::date: return "date";
    case tcs::Kind::tag: return "reference";
    case tcs::Kind::integer: return "whole number";
    case tcs::Kind::logical: return "logical";
    case tcs::Kind::real: return "real number";
    }
    return "other";
}

// A list of texts does not count: both handler checks report it like any other kind that is not
// text.
bool is_text(const tcs::Value &v) {
    return v.kind == tcs::Kind::text && !v.list;
}

// The common start of the findings about a property. Its parts are GBK and are converted here, so
// callers pass them as they hold them.
std::string on(const std::string &property, const TargetForm &t) {
    return "property \"" + gbk_to_utf8(property) + "\" of the master form " + gbk_to_utf8(t.form->id) + " (target " +
           gbk_to_utf8(t.revision) + ")";
}

// A date formatted with `format` reads back as a date only in the forms the
// server reads: anything else leaves a date property as it was. The server
// formats it, as it does for the handler.
bool reads_back_as_date(const std::string &format) {
    // Months count from 0 in date_t, so this is 5 March 2026, 08:04:09. The parsed date is not
    // compared with it: a format that drops the time still passes when parse_date takes the text.
    date_t sample{2026, 2, 5, 8, 4, 9};
    char *text = nullptr;
    if (format.empty() || DATE_date_to_string(sample, format.c_str(), &text) != ITK_ok || !text) return false;
    date_t parsed{};
    bool readable = tcs::parse_date(text, parsed);
    // The server allocated the text, so it goes back through MEM_free, and only after parse_date
    // has read it.
    MEM_free(text);
    return readable;
}

// Checks each "task=property" entry in two independent ways: the task against the workflow's
// tasks, the property against every target's master form. One entry can therefore give a finding
// for its task and another for each form.
void check_form_handler(const std::multimap<std::string, std::string> &args, const WorkflowSpec &wf,
                        const std::vector<TargetForm> &forms, Position at, std::vector<Finding> &findings) {
    std::string date_format;
    // Each pass overwrites the last, so the final -SignDateFormat counts when it is repeated.
    // Without one the format stays empty, which reads_back_as_date refuses.
    for (auto [it, end] = args.equal_range("signdateformat"); it != end; ++it) date_format = it->second;
    // These two names are accepted in every workflow, whether or not it has such tasks. Of the
    // workflow's own tasks only those directly under the root are added, not deeper ones.
    std::vector<std::string> tasks = {APPLICANT, PREPARATION};
    for (const TaskSpec &t : wf.root.tasks) tasks.push_back(t.name);
    for (const char *argument : {"signusername", "signdate"}) {
        bool dates = std::string(argument) == "signdate";
        for (auto [it, end] = args.equal_range(argument); it != end; ++it)
            for (const auto &[task, property] : pairs_of(it->second)) {
                if (!registered(tasks, task))
                    findings.push_back({at, true,
                                        "no task named \"" + gbk_to_utf8(task) + "\" directly under the workflow \"" +
                                            gbk_to_utf8(wf.root.name) + "\" (its tasks: " + names_of(tasks) +
                                            "); the entry writes nothing. Task names compare byte for byte"});
                // At most one finding a form, the first that applies. A text property takes a name
                // or a date in whatever format; a date property takes only a date, and only if the
                // format reads back. Without forms no property is checked, though the task was.
                for (const TargetForm &t : forms) {
                    const tcs::Value *value = property_of(*t.form, property);
                    if (!value)
                        findings.push_back(
                            {at, true,
                             on(property, t) + " does not exist: the write fails. Add it to the form's properties"});
                    else if (!dates && !is_text(*value))
                        findings.push_back(
                            {at, true,
                             on(property, t) + " holds a " + kind_name(*value) +
                                 "; the signer's name is written as text, so the write fails. Map a text property"});
                    else if (dates && value->kind == tcs::Kind::date && !reads_back_as_date(date_format))
                        findings.push_back(
                            {at, true,
                             on(property, t) + " is a date, and dates formatted with \"" + gbk_to_utf8(date_format) +
                                 "\" do not read back as dates: it stays as it was. Use -SignDateFormat=%Y-%m-%d or "
                                 "%Y-%m-%d %H:%M:%S, or map a text property"});
                    else if (dates && !is_text(*value) && value->kind != tcs::Kind::date)
                        findings.push_back({at, true,
                                            on(property, t) + " holds a " + kind_name(*value) +
                                                "; a date is written as a date or as text only"});
                }
            }
    }
}

// Entries here are "property=label", so the property stands first, where the form handler has it
// second. The label is only quoted in the findings.
void check_dataset_handler(const std::multimap<std::string, std::string> &args, const std::vector<TargetForm> &forms,
                           Position at, std::vector<Finding> &findings) {
    for (auto [it, end] = args.equal_range("signname"); it != end; ++it)
        for (const auto &[property, label] : pairs_of(it->second))
            for (const TargetForm &t : forms) {
                const tcs::Value *value = property_of(*t.form, property);
                if (!value)
                    findings.push_back({at, true,
                                        on(property, t) + " does not exist: the documents get no value for \"" +
                                            gbk_to_utf8(label) + "\". Add it to the form's properties"});
                else if (!is_text(*value))
                    findings.push_back({at, true,
                                        on(property, t) + " holds a " + kind_name(*value) +
                                            ": the dataset handler reads properties as text, so the documents get "
                                            "an empty value for \"" +
                                            gbk_to_utf8(label) +
                                            "\". Let the form handler write it into a text property"});
            }
}

// "-Name=value" and "-Name" as the handler sees them: "-Name=", "-Name".
std::string written_name(const std::string &name, bool has_value) {
    return "-" + name + (has_value ? "=" : "");
}

std::string written_names(const std::vector<std::string> &names) {
    std::vector<std::string> written;
    for (const std::string &n : names) written.push_back(written_name(gbk_to_utf8(n), false));
    return names_of(written);
}

void check_argument_names(const std::vector<std::string> &known, const std::string &handler,
                          const std::vector<std::string> &arguments, Position at, std::vector<Finding> &findings) {
    for (const std::string &a : arguments) {
        // The size is tested first so that a[1] exists. This catches "-", "Name=x" and "-=x",
        // which leave no name to look up.
        if (a.size() < 2 || a[0] != '-' || a[1] == '=') {
            findings.push_back({at, true,
                                "the argument \"" + gbk_to_utf8(a) + "\" is not of the form -NAME=VALUE or -NAME: " +
                                    gbk_to_utf8(handler) + " reports it as a failed call and passes it over"});
            continue;
        }
        std::size_t eq = a.find('=');
        // Starts after the "-", so the length is eq - 1: in "-SignDate=x" the "=" is at 9 and the
        // name takes 8 characters.
        std::string name = a.substr(1, eq == std::string::npos ? std::string::npos : eq - 1);
        bool has_value = eq != std::string::npos;
        bool known_name = false;
        for (const std::string &k : known) known_name = known_name || lower(k) == lower(name);
        if (known_name) continue;
        // With no names to list or to be near to, the finding says only that the argument has no
        // effect.
        if (known.empty()) {
            findings.push_back(
                {at, true,
                 gbk_to_utf8(handler) + " reads no argument by name: \"" + gbk_to_utf8(a) + "\" changes nothing"});
            continue;
        }
        // Both sides are UTF-8 here, as the message is. An empty result means no suggestion, and
        // has_value gives the suggestion the "=" the argument was written with.
        std::string nearest = nearest_name(gbk_to_utf8(name), utf8_names(known));
        findings.push_back(
            {at, true,
             gbk_to_utf8(handler) + " knows no argument " + written_name(gbk_to_utf8(name), has_value) +
                 " (its arguments: " + written_names(known) + "): \"" + gbk_to_utf8(a) + "\" is ignored" +
                 (nearest.empty() ? std::string() : "; did you mean " + written_name(nearest, has_value) + "?")});
    }
}

}  // namespace

// Argument names are checked for every handler; the properties only for the four handlers named
// below, and only when the task leads to a workflow of the scenario. Otherwise it returns without
// a further finding.
void check_handler_arguments(const CheckContext &context, const std::string &handler,
                             const std::vector<std::string> &arguments, const std::string &task, Position at,
                             std::vector<Finding> &findings) {
    // A handler without an entry is treated as one that reads no names, so each well-formed
    // argument it has is reported.
    auto known = context.handler_arguments.find(handler);
    check_argument_names(known == context.handler_arguments.end() ? std::vector<std::string>() : known->second, handler,
                         arguments, at, findings);
    const Scenario &scenario = context.scenario;
    bool form_handler = handler == "bq-signoff-form" || handler == "wv-signoff-form";
    bool dataset_handler = handler == "bq-signoff-dataset" || handler == "wv-signoff-dataset";
    if (!form_handler && !dataset_handler) return;
    const WorkflowSpec *wf = task.empty() ? nullptr : workflow_of(scenario, task);
    if (!wf) return;
    // The forms point into context.scenario, which stays alive for the whole call.
    std::vector<TargetForm> forms = target_forms(*wf, scenario);
    auto args = values_by_name(arguments);
    if (form_handler)
        check_form_handler(args, *wf, forms, at, findings);
    else
        check_dataset_handler(args, forms, at, findings);
}

}  // namespace tcsim
