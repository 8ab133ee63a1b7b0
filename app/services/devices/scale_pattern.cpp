// Wraps PCRE2 for the weight patterns; the 8-bit code unit width must be defined before pcre2.h is
// included. The constructor compiles the text once as UTF-8, JIT-compiles it when it can, and sets
// up a match context with match and depth limits plus one match-data block. firstGroup and
// replaceAll both run through that context and share that block, so one ScalePattern must not be
// matched from two threads at once. A pattern that fails to compile keeps only its error text, and
// both methods then return without matching.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "scale_pattern.h"

#include <pcre2.h>

ScalePattern::ScalePattern(const QString& pattern) : pattern_(pattern) {
    const QByteArray utf8 = pattern.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.constData()), utf8.size(), PCRE2_UTF, &errorCode,
                          &errorOffset, nullptr);
    if (!code_) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        // The message holds PCRE2's error, the offset in the UTF-8 pattern and the pattern itself.
        // The other handles stay null, so isValid is false.
        error_ = QStringLiteral("FormatException: %1 (at %2) in %3")
                     .arg(QString::fromUtf8(reinterpret_cast<const char*>(buffer)))
                     .arg(errorOffset)
                     .arg(pattern);
        return;
    }
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);  // the interpreter serves when JIT is unavailable
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, kMatchBudget);
    // The depth limit bounds backtracking memory as the match budget bounds work. Hitting either
    // one makes pcre2_match return a negative code.
    pcre2_set_depth_limit(context_, 10000);
    // Match data sized from the pattern has room for every capture group.
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
}

ScalePattern::~ScalePattern() {
    // Each handle is freed only if it was created, so a failed compile frees nothing but nothing
    // leaks either.
    if (data_) pcre2_match_data_free(data_);
    if (context_) pcre2_match_context_free(context_);
    if (code_) pcre2_code_free(code_);
}

ScalePattern::Outcome ScalePattern::firstGroup(std::string_view subject, std::string& group) const {
    if (!code_) return Outcome::noMatch;
    // Matching starts at offset 0 and the first match wins. The length is passed, so the subject
    // need not end in a NUL.
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data_, context_);
    if (rc == PCRE2_ERROR_NOMATCH) return Outcome::noMatch;
    if (rc < 0) return Outcome::overBudget;  // match or depth limit, or another run-time failure
    uint32_t groups = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
    // A pattern without a capture group, such as "\d+", gives no weight even when it matches.
    if (groups < 1) return Outcome::noGroup;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
    // rc counts the pairs up to the highest group that was set, so rc below 2 means group 1 was
    // not set.
    if (rc < 2 || ov[2] == PCRE2_UNSET) return Outcome::noGroup;  // group 1 took no part
    group.assign(subject.substr(ov[2], ov[3] - ov[2]));
    return Outcome::match;
}

bool ScalePattern::replaceAll(std::string_view subject, std::string_view replacement, std::string& out) const {
    if (!code_) {
        out.assign(subject);
        return true;
    }
    // The first guess is twice the subject plus the replacement plus slack. With OVERFLOW_LENGTH,
    // a too-small buffer returns NOMEMORY and sets length to the size needed, so the second
    // attempt fits.
    PCRE2_SIZE size = subject.size() * 2 + replacement.size() + 64;
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(size);
        PCRE2_SIZE length = size;
        const int rc = pcre2_substitute(
            code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
            PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_LITERAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH,
            data_, context_, reinterpret_cast<PCRE2_SPTR>(replacement.data()), replacement.size(),
            reinterpret_cast<PCRE2_UCHAR*>(out.data()), &length);
        if (rc >= 0) {
            out.resize(length);
            return true;
        }
        // Any other negative code, including the match and depth limits, reports failure and
        // leaves out at the trial size.
        if (rc != PCRE2_ERROR_NOMEMORY) return false;
        size = length;  // the length needed
    }
    return false;
}
