#include "baseline/baseline_compare.hpp"

#include <algorithm>
#include <deque>
#include <map>

#include "baseline/baseline_files.hpp"

namespace tcsim {

namespace {

// A field NAME=VALUE split; false for a field without a name.
bool named(const std::string &field, std::string &name, std::string &value) {
    std::size_t eq = field.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    name = field.substr(0, eq);
    value = field.substr(eq + 1);
    return true;
}

std::string joined(const std::vector<std::string> &fields) {
    std::string text;
    for (const std::string &f : fields) text += (text.empty() ? "" : " · ") + (f.empty() ? "(empty line)" : f);
    return text.empty() ? "(nothing)" : text;
}

// The fields told by name where every field is named once in both facts;
// else the whole of each.
std::string changes(const std::vector<std::string> &was, const std::vector<std::string> &now, bool named_fields) {
    std::map<std::string, std::string> a, b;
    std::vector<std::string> order;
    auto read = [&](const std::vector<std::string> &fields, std::map<std::string, std::string> &into) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            std::string name, value;
            // A field without a name is named by its place ("statement").
            if (!named(fields[i], name, value)) name = "field " + std::to_string(i + 1), value = fields[i];
            if (into.count(name)) return false;
            into[name] = value;
            if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
        }
        return true;
    };
    if (!named_fields || !read(was, a) || !read(now, b)) return "was " + joined(was) + ", now " + joined(now);
    std::string text;
    for (const std::string &name : order) {
        std::string part;
        if (!b.count(name))
            part = name + " " + a[name] + " is gone";
        else if (!a.count(name))
            part = name + "=" + b[name] + " is new";
        else if (a[name] != b[name])
            part = name + ": was " + a[name] + ", now " + b[name];
        if (!part.empty()) text += (text.empty() ? "" : "; ") + part;
    }
    return text;
}

class Teller {
public:
    explicit Teller(BaselineDifferences &out) : out_(out) {}
    void tell(const BaselineFile &file, const std::string &sentence) {
        ++out_.count;
        if (out_.sentences.size() < MOST_SENTENCES) out_.sentences.push_back(sentence);
        if (out_.files.empty() || out_.files.back() != file.name) out_.files.push_back(file.name);
    }

    // One fact of the baseline that the run does not have, or the other way.
    void one(const BaselineFile &file, const Fact &fact, bool fewer) {
        const char *count = fewer ? "fewer" : "more";
        const std::string inserted = " · inserted · ", remarked = " · re-marked · ";
        std::size_t at = fact.where.find(inserted);
        bool is_insert = at != std::string::npos;
        if (!is_insert) at = fact.where.find(remarked);
        if (std::string(file.name) == "rows.txt" && at != std::string::npos) {
            std::size_t key = at + (is_insert ? inserted : remarked).size();
            tell(file, fact.where.substr(0, at) + ": one " + (is_insert ? "row " : "re-marking ") + count + ": " +
                           fact.where.substr(key));
            return;
        }
        tell(file, "one " + std::string(file.noun) + " " + count + ": " + fact.where + ": " + joined(fact.fields));
    }

    void differs(const BaselineFile &file, const Fact &was, const Fact &now, bool numbered) {
        std::string head = numbered ? std::string(file.noun) + " " + std::to_string(now.number) + " differs: " : "";
        std::string where = was.where == now.where ? now.where : "was " + was.where + ", now " + now.where;
        tell(file, head + where + ": " + changes(was.fields, now.fields, file.named_fields));
    }

private:
    BaselineDifferences &out_;
};

// Facts are alike by what they say, however their texts are escaped.
bool same(const Fact &a, const Fact &b) {
    return a.where == b.where && a.fields == b.fields;
}

// Where two windows meet again: the first pair (i, j) with the smallest
// i + j whose lines are equal, and the next ones too where there are any.
bool meeting(const std::deque<Fact> &a, const std::deque<Fact> &b, std::size_t &i, std::size_t &j) {
    for (std::size_t sum = 1; sum < a.size() + b.size(); ++sum)
        for (std::size_t x = 0; x <= sum && x < a.size(); ++x) {
            std::size_t y = sum - x;
            if (y >= b.size() || !same(a[x], b[y])) continue;
            bool next_too = x + 1 >= a.size() || y + 1 >= b.size() || same(a[x + 1], b[y + 1]);
            if (!next_too) continue;
            i = x, j = y;
            return true;
        }
    return false;
}

void compare_kept(const BaselineFile &file, FactReader &was, FactReader &now, Teller &teller) {
    std::deque<Fact> a, b;
    bool a_done = false, b_done = false;
    auto fill = [](std::deque<Fact> &window, FactReader &reader, bool &done, std::size_t size) {
        while (!done && window.size() < size) {
            Fact fact;
            if (reader.next(fact))
                window.push_back(std::move(fact));
            else
                done = true;
        }
    };
    for (;;) {
        fill(a, was, a_done, 1);
        fill(b, now, b_done, 1);
        if (a.empty() && b.empty()) return;
        if (!a.empty() && !b.empty() && same(a.front(), b.front())) {
            a.pop_front();
            b.pop_front();
            continue;
        }
        fill(a, was, a_done, RESYNC_LINES);
        fill(b, now, b_done, RESYNC_LINES);
        std::size_t i = 0, j = 0;
        // No meeting within the windows: at the files' ends what is left
        // differs, line for line; else the baseline's line is told gone and
        // the window moves on past it (lines taken out in a block).
        if (meeting(a, b, i, j))
            ;
        else if (a_done && b_done)
            i = a.size(), j = b.size();
        else
            i = a.empty() ? 0 : 1, j = a.empty() ? 1 : 0;
        std::size_t paired = std::min(i, j);
        for (std::size_t k = 0; k < paired; ++k)
            if (!same(a[k], b[k])) teller.differs(file, a[k], b[k], true);
        for (std::size_t k = paired; k < i; ++k) teller.one(file, a[k], true);
        for (std::size_t k = paired; k < j; ++k) teller.one(file, b[k], false);
        a.erase(a.begin(), a.begin() + static_cast<long>(i));
        b.erase(b.begin(), b.begin() + static_cast<long>(j));
    }
}

// A fact's WHERE as it stands in its line: sorted files are in the order
// of their lines, and so of these.
std::string key_of(const Fact &fact) {
    return fact.line.substr(0, fact.line.find('\t'));
}

// The facts about one thing (one WHERE) of a sorted file.
struct Group {
    std::string where;  // as key_of gives it
    std::vector<Fact> facts;
};

class Groups {
public:
    explicit Groups(FactReader &reader) : reader_(reader) { has_next_ = reader_.next(next_); }
    bool next(Group &group) {
        if (!has_next_) return false;
        group.where = key_of(next_);
        group.facts.clear();
        while (has_next_ && key_of(next_) == group.where) {
            if (group.facts.size() >= 10000)
                throw BaselineError(reader_.path() + ":" + std::to_string(next_.number) +
                                    ": more than 10000 facts about one thing");
            if (!group.facts.empty() && next_.line < group.facts.back().line)
                throw BaselineError(reader_.path() + ":" + std::to_string(next_.number) + ": not sorted");
            group.facts.push_back(next_);
            has_next_ = reader_.next(next_);
        }
        if (has_next_ && key_of(next_) < group.where)
            throw BaselineError(reader_.path() + ":" + std::to_string(next_.number) + ": not sorted");
        return true;
    }

private:
    FactReader &reader_;
    Fact next_;
    bool has_next_ = false;
};

void compare_groups(const BaselineFile &file, const Group &a, const Group &b, Teller &teller) {
    if (a.facts.size() == 1 && b.facts.size() == 1) {
        if (!same(a.facts[0], b.facts[0])) teller.differs(file, a.facts[0], b.facts[0], false);
        return;
    }
    // Both sorted by their lines: the lines of one that the other lacks.
    std::size_t i = 0, j = 0;
    while (i < a.facts.size() || j < b.facts.size()) {
        if (j == b.facts.size() || (i < a.facts.size() && a.facts[i].line < b.facts[j].line))
            teller.one(file, a.facts[i++], true);
        else if (i == a.facts.size() || b.facts[j].line < a.facts[i].line)
            teller.one(file, b.facts[j++], false);
        else
            ++i, ++j;
    }
}

void compare_sorted(const BaselineFile &file, FactReader &was, FactReader &now, Teller &teller) {
    Groups a(was), b(now);
    Group x, y;
    bool has_x = a.next(x), has_y = b.next(y);
    while (has_x || has_y) {
        if (has_x && has_y && x.where == y.where) {
            compare_groups(file, x, y, teller);
            has_x = a.next(x);
            has_y = b.next(y);
        } else if (!has_y || (has_x && x.where < y.where)) {
            for (const Fact &f : x.facts) teller.one(file, f, true);
            has_x = a.next(x);
        } else {
            for (const Fact &f : y.facts) teller.one(file, f, false);
            has_y = b.next(y);
        }
    }
}

}  // namespace

BaselineDifferences compare_baselines(const std::string &was, const std::string &now) {
    check_baseline_folder(was);
    check_baseline_folder(now);
    BaselineDifferences out;
    Teller teller(out);
    for (std::size_t i = 0; i < BASELINE_FILE_COUNT; ++i) {
        const BaselineFile &file = BASELINE_FILES[i];
        FactReader a(was, file), b(now, file);
        if (file.order == FactOrder::kept)
            compare_kept(file, a, b, teller);
        else
            compare_sorted(file, a, b, teller);
    }
    return out;
}

}  // namespace tcsim
