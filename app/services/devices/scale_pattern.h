#pragma once
#include <QString>
#include <memory>
#include <string>
#include <string_view>

// A weight pattern compiled once, matched with a bounded budget so that a runaway custom
// pattern costs a failed match instead of a frozen till. Subjects are UTF-8 (frames are ASCII).
class ScalePattern {
public:
    enum class Outcome { match, noMatch, noGroup, overBudget };

    explicit ScalePattern(const QString& pattern);
    ~ScalePattern();
    ScalePattern(const ScalePattern&) = delete;
    ScalePattern& operator=(const ScalePattern&) = delete;

    const QString& pattern() const { return pattern_; }
    bool isValid() const { return code_ != nullptr; }
    const QString& error() const { return error_; }  // why the pattern does not compile

    // Group 1 of the first match; `group` is set only on Outcome::match.
    Outcome firstGroup(std::string_view subject, std::string& group) const;
    // Every match replaced by `replacement` taken literally; false when over budget.
    bool replaceAll(std::string_view subject, std::string_view replacement, std::string& out) const;

    // Work allowed for one match (PCRE2's match limit); tests may lower it.
    static constexpr uint32_t kMatchBudget = 200000;

private:
    QString pattern_;
    QString error_;
    struct pcre2_real_code_8* code_ = nullptr;
    struct pcre2_real_match_context_8* context_ = nullptr;
    struct pcre2_real_match_data_8* data_ = nullptr;
};
