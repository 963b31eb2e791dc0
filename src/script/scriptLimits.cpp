#include "script/scriptLimits.h"

#include <cstring>
#include <vector>

namespace {

enum zavTokenKind { TK_WORD, TK_NUMBER, TK_STRING, TK_OP };

struct zavToken {
    zavTokenKind kind = TK_OP;
    const char *text = "";
    size_t length = 0;
    int line = 0;
    int column = 0;

    bool Is(const char *s) const { return std::strlen(s) == length && std::memcmp(text, s, length) == 0; }
};

// The script language's operators of more than one character, longest first.
const char *const s_longOps[] = {">>>=", ">>>", "<<=", ">>=", "**=", "==", "!=", "<=", ">=", "+=", "-=", "*=", "/=",
                                 "%=",   "&=",  "|=",  "^=",  "&&",  "||", "^^", "<<", ">>", "++", "--", "**", "::"};
const char *const s_assignOps[] = {"=", "+=", "-=", "*=", "/=", "%=", "**=", "&=", "|=", "^=", "<<=", ">>=", ">>>="};

bool IsWordChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

// Splits a section into tokens as the compiler's tokenizer would, close
// enough for counting: comments and blanks skipped, a string one token (an
// ordinary one ends at its line's end at the latest), operators by longest
// match. Stops after `limit` tokens.
class zavTokenizer {
public:
    zavTokenizer(const char *text, size_t length) : m_text(text), m_length(length) {}

    bool Next(zavToken &tok) {
        SkipBlanks();
        if (m_pos >= m_length) {
            return false;
        }
        tok.text = m_text + m_pos;
        tok.line = m_line;
        tok.column = static_cast<int>(m_pos - m_lineStart) + 1;
        const size_t start = m_pos;
        const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
        if (c == '"' && At(m_pos + 1) == '"' && At(m_pos + 2) == '"') {
            // A heredoc string runs to the next three quotes, lines and all.
            tok.kind = TK_STRING;
            for (m_pos += 3; m_pos < m_length && !(At(m_pos) == '"' && At(m_pos + 1) == '"' && At(m_pos + 2) == '"');
                 m_pos++) {
                NoteNewline();
            }
            m_pos = m_pos + 3 < m_length ? m_pos + 3 : m_length;
        } else if (c == '"' || c == '\'') {
            tok.kind = TK_STRING;
            m_pos++;
            while (m_pos < m_length && At(m_pos) != static_cast<char>(c) && At(m_pos) != '\n') {
                m_pos += At(m_pos) == '\\' && At(m_pos + 1) != '\n' && m_pos + 1 < m_length ? 2 : 1;
            }
            if (At(m_pos) == static_cast<char>(c)) {
                m_pos++;
            }
        } else if (c >= '0' && c <= '9') {
            tok.kind = TK_NUMBER;
            while (m_pos < m_length &&
                   (IsWordChar(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.')) {
                m_pos++;
            }
        } else if (IsWordChar(c)) {
            tok.kind = TK_WORD;
            while (m_pos < m_length && IsWordChar(static_cast<unsigned char>(m_text[m_pos]))) {
                m_pos++;
            }
        } else {
            tok.kind = TK_OP;
            size_t n = 1;
            for (const char *op : s_longOps) {
                const size_t len = std::strlen(op);
                if (m_pos + len <= m_length && std::memcmp(m_text + m_pos, op, len) == 0) {
                    n = len;
                    break;
                }
            }
            m_pos += n;
        }
        tok.length = m_pos - start;
        return true;
    }

private:
    char At(size_t i) const { return i < m_length ? m_text[i] : '\0'; }
    void NoteNewline() {
        if (m_text[m_pos] == '\n') {
            m_line++;
            m_lineStart = m_pos + 1;
        }
    }
    void SkipBlanks() {
        while (m_pos < m_length) {
            const char c = m_text[m_pos];
            if (c == '/' && At(m_pos + 1) == '/') {
                while (m_pos < m_length && m_text[m_pos] != '\n') {
                    m_pos++;
                }
            } else if (c == '/' && At(m_pos + 1) == '*') {
                for (m_pos += 2; m_pos < m_length && !(m_text[m_pos] == '*' && At(m_pos + 1) == '/'); m_pos++) {
                    NoteNewline();
                }
                m_pos = m_pos + 2 < m_length ? m_pos + 2 : m_length;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0') {
                NoteNewline();
                m_pos++;
            } else {
                return;
            }
        }
    }

    const char *m_text;
    size_t m_length;
    size_t m_pos = 0;
    int m_line = 1;
    size_t m_lineStart = 0;
};

// Statements nested without braces: each keyword opens a level that ends
// with the statement it governs (an if also takes its else, a do its while).
enum zavHeadKind { HEAD_IF, HEAD_ELSE, HEAD_LOOP, HEAD_DO };

struct zavHead {
    zavHeadKind kind;
    bool done = false;  // an if that has its else; a do whose body ended
    bool tail = false;  // a do in its closing while (...);
};

// One bracket open, or the section's top level.
struct zavLevel {
    char open = 0;                  // '(' '[' '{', 0 for the top
    bool block = false;             // a statement block (or the top), not an initialisation list
    bool function = false;          // a function's body
    bool lambda = false;            // a lambda's body
    bool lambdaParameters = false;  // the parameters of a lambda: its body follows
    std::vector<zavHead> heads;
    int expression = 0;  // levels the current expression adds: chained assignments, conditions
    int assignments = 0;
    int conditions = 0;
    int angles = 0;  // a type's angle brackets open (or a comparison, counted alike)
    int operators = 0;
    int logical = 0;
};

bool IsAssignment(const zavToken &tok) {
    for (const char *op : s_assignOps) {
        if (tok.Is(op)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool zavScriptLimits::AddSection(const char *file, const char *text, size_t length) {
    const char *name = file ? file : "";
    if (m_bytes + length > MAX_BYTES) {
        // Named at the first byte too many.
        const size_t over = MAX_BYTES - m_bytes;
        int line = 1;
        size_t lineStart = 0;
        for (size_t i = 0; i < over; i++) {
            if (text[i] == '\n') {
                line++;
                lineStart = i + 1;
            }
        }
        m_refusal = zavStr::Format("%s (%d, %d) : script text larger than %zu bytes, includes and all\n", name, line,
                                   static_cast<int>(over - lineStart) + 1, MAX_BYTES);
        return false;
    }
    m_bytes += length;
    zavTokenizer tokenizer(text, length);
    std::vector<zavLevel> levels(1);
    levels[0].block = true;
    int depth = 0;       // levels open: brackets, statement heads, assignments and conditions
    int indexes = 0;     // [ open
    int conditions = 0;  // conditions open in every level
    int functionLevel = -1;
    int functionTokens = 0;
    int lambdas = 0;          // lambda bodies open
    bool lambdaBody = false;  // the next brace opens a lambda's body
    int arrayDimensions = 0;  // [] after [] in one type
    zavToken prev;
    zavToken tok;
    zavToken next;
    bool haveNext = tokenizer.Next(next);

    auto refuse = [&](const zavToken &at, const char *what) {
        m_refusal = zavStr::Format("%s (%d, %d) : %s\n", name, at.line, at.column, what);
        return false;
    };
    auto endExpression = [&](zavLevel &level) {
        depth -= level.expression + level.angles;
        conditions -= level.conditions;
        level.angles = 0;
        level.expression = 0;
        level.assignments = 0;
        level.conditions = 0;
        level.operators = 0;
        level.logical = 0;
    };
    // A statement of the block ended, `following` what comes after it: the
    // heads it completes close.
    auto endStatement = [&](zavLevel &level, bool haveFollowing, const zavToken &following) {
        while (!level.heads.empty()) {
            zavHead &head = level.heads.back();
            if (head.kind == HEAD_IF && !head.done && haveFollowing && following.Is("else")) {
                return;
            }
            if (head.kind == HEAD_DO && !head.done) {
                head.done = true;
                return;
            }
            level.heads.pop_back();
            depth--;
        }
    };

    while (haveNext) {
        prev = tok;
        tok = next;
        haveNext = tokenizer.Next(next);
        if (++m_tokens > MAX_TOKENS) {
            return refuse(tok, zavStr::Format("script longer than %d tokens, includes and all", MAX_TOKENS));
        }
        if (functionLevel >= 0 && ++functionTokens > MAX_FUNCTION_TOKENS) {
            return refuse(tok, zavStr::Format("function longer than %d tokens", MAX_FUNCTION_TOKENS));
        }
        if (tok.kind == TK_WORD && tok.length > MAX_NAME_LENGTH) {
            return refuse(tok, zavStr::Format("name longer than %d characters", MAX_NAME_LENGTH));
        }
        const bool opensLambda = lambdaBody && tok.Is("{");
        lambdaBody = false;
        zavLevel &level = levels.back();
        const bool logical =
            tok.Is("&&") || tok.Is("||") || tok.Is("^^") || tok.Is("and") || tok.Is("or") || tok.Is("xor");
        if (logical && ++level.logical > MAX_LOGICAL_OPERATORS) {
            return refuse(tok,
                          zavStr::Format("more than %d logical operators in one expression", MAX_LOGICAL_OPERATORS));
        }
        if (tok.kind == TK_WORD && level.block) {
            if (tok.Is("if") || tok.Is("for") || tok.Is("do") || tok.Is("else") ||
                (tok.Is("while") &&
                 !(!level.heads.empty() && level.heads.back().kind == HEAD_DO && level.heads.back().done))) {
                zavHead head{tok.Is("if") ? HEAD_IF : tok.Is("do") ? HEAD_DO : tok.Is("else") ? HEAD_ELSE : HEAD_LOOP};
                if (head.kind == HEAD_IF && prev.Is("else") && !level.heads.empty() &&
                    level.heads.back().kind == HEAD_ELSE) {
                    // else if: a chain of branches, one level however long.
                    // The else gives way, and its if takes the next branch.
                    level.heads.pop_back();
                    depth--;
                    if (!level.heads.empty() && level.heads.back().kind == HEAD_IF) {
                        level.heads.back().done = false;
                        continue;
                    }
                    level.heads.push_back(head);
                    depth++;
                    continue;
                }
                if (head.kind == HEAD_ELSE && !level.heads.empty() && level.heads.back().kind == HEAD_IF) {
                    level.heads.back().done = true;
                }
                level.heads.push_back(head);
                if (++depth > MAX_NESTING) {
                    return refuse(tok, zavStr::Format("statements nested deeper than %d", MAX_NESTING));
                }
            } else if (tok.Is("while")) {
                level.heads.back().tail = true;
            }
            continue;
        }
        if (tok.kind != TK_OP) {
            continue;
        }
        const char c = tok.length == 1 ? tok.text[0] : '\0';
        if (c == '(' || c == '[' || c == '{') {
            zavLevel inner;
            inner.open = c;
            inner.lambdaParameters = c == '(' && prev.Is("function");
            if (c == '[' && haveNext && next.Is("]")) {
                // An array type's brackets, one pair a level of the type.
                arrayDimensions = prev.Is("]") ? arrayDimensions + 1 : 1;
                if (arrayDimensions > MAX_TYPE_NESTING) {
                    return refuse(tok, zavStr::Format("types nested deeper than %d", MAX_TYPE_NESTING));
                }
            }
            if (opensLambda) {
                // A lambda's body holds statements, wherever it stands.
                inner.block = true;
                inner.lambda = true;
                if (++lambdas > MAX_LAMBDA_NESTING) {
                    return refuse(tok, zavStr::Format("lambdas nested deeper than %d", MAX_LAMBDA_NESTING));
                }
            } else if (c == '{') {
                // After these an opening brace starts a list of values.
                const bool list =
                    !level.block || prev.Is("=") || prev.Is(",") || prev.Is("(") || prev.Is("[") || prev.Is("return");
                inner.block = !list;
                if (inner.block && functionLevel < 0 &&
                    (prev.Is(")") || prev.Is("const") || prev.Is("override") || prev.Is("final") ||
                     prev.Is("explicit") || prev.Is("property") || prev.Is("get") || prev.Is("set"))) {
                    inner.function = true;
                    functionLevel = static_cast<int>(levels.size());
                    functionTokens = 0;
                    if (++m_functions > MAX_FUNCTIONS) {
                        return refuse(tok, zavStr::Format("more than %d functions, includes and all", MAX_FUNCTIONS));
                    }
                }
            }
            levels.push_back(inner);
            if (c == '[' && ++indexes > MAX_INDEX_NESTING) {
                return refuse(tok, zavStr::Format("indexes nested deeper than %d", MAX_INDEX_NESTING));
            }
            if (++depth > MAX_NESTING) {
                return refuse(tok, zavStr::Format("brackets nested deeper than %d", MAX_NESTING));
            }
            continue;
        }
        if (c == ')' || c == ']' || c == '}') {
            if (levels.size() == 1) {
                // A closing bracket with none open: the compiler reports it.
                continue;
            }
            zavLevel &closed = levels.back();
            endExpression(closed);
            depth -= static_cast<int>(closed.heads.size()) + 1;
            const bool block = closed.block && closed.open == '{';
            if (closed.open == '[') {
                indexes--;
            }
            if (closed.function) {
                functionLevel = -1;
            }
            if (closed.lambda) {
                lambdas--;
            }
            lambdaBody = closed.lambdaParameters;
            levels.pop_back();
            if (block && levels.back().block) {
                endStatement(levels.back(), haveNext, next);
            }
            continue;
        }
        if (c == ';') {
            endExpression(level);
            if (level.block) {
                endStatement(level, haveNext, next);
            }
            continue;
        }
        if (c == ',') {
            endExpression(level);
            continue;
        }
        // A type's template arguments nest as brackets do. After a name a
        // comparison cannot be told from them, and counts alike until an
        // operator no type holds.
        if (c == '<' && prev.kind == TK_WORD) {
            level.angles++;
            if (level.angles > MAX_TYPE_NESTING) {
                return refuse(tok, zavStr::Format("types nested deeper than %d", MAX_TYPE_NESTING));
            }
            if (++depth > MAX_NESTING) {
                return refuse(tok, zavStr::Format("brackets nested deeper than %d", MAX_NESTING));
            }
            continue;
        }
        if (level.angles > 0 && (c == '>' || tok.Is(">>") || tok.Is(">>>"))) {
            const int closed =
                static_cast<int>(tok.length) < level.angles ? static_cast<int>(tok.length) : level.angles;
            level.angles -= closed;
            depth -= closed;
            continue;
        }
        if (level.angles > 0 && c != ',' && c != '@' && c != '[' && c != ']' && !tok.Is("::")) {
            depth -= level.angles;
            level.angles = 0;
        }
        if (c == '?') {
            level.expression++;
            level.conditions++;
            if (++conditions > MAX_CONDITIONS) {
                return refuse(tok, zavStr::Format("conditions (?:) nested deeper than %d", MAX_CONDITIONS));
            }
            if (++depth > MAX_NESTING) {
                return refuse(tok, zavStr::Format("conditions nested deeper than %d", MAX_NESTING));
            }
            continue;
        }
        // An expression's first assignment nests nothing; each further one
        // nests the rest of the chain in it.
        if (IsAssignment(tok) && level.assignments++ > 0) {
            level.expression++;
            if (level.assignments - 1 > MAX_CHAINED_ASSIGNMENTS) {
                return refuse(
                    tok, zavStr::Format("more than %d assignments chained in one expression", MAX_CHAINED_ASSIGNMENTS));
            }
            if (++depth > MAX_NESTING) {
                return refuse(tok, zavStr::Format("assignments nested deeper than %d", MAX_NESTING));
            }
            continue;
        }
        if (c != '.' && c != ':' && c != '@' && c != '=' && !tok.Is("::") && ++level.operators > MAX_OPERATORS) {
            return refuse(tok, zavStr::Format("more than %d operators in one expression", MAX_OPERATORS));
        }
    }
    return true;
}
