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

// One section's scan, a token at a time: the levels open and what each
// limit counts. The counts of the whole script (tokens, functions) are the
// caller's, carried from section to section.
class zavSectionScan {
public:
    zavSectionScan(const char *name, int &tokens, int &functions)
        : m_name(name), m_tokens(tokens), m_functions(functions), m_levels(1) {
        m_levels[0].block = true;
    }

    // False once the text passes a limit: Refusal() names where and which.
    bool Take(const zavToken &prev, const zavToken &tok, bool haveNext, const zavToken &next) {
        if (!Count(tok)) {
            return false;
        }
        const bool opensLambda = m_bLambdaBody && tok.Is("{");
        m_bLambdaBody = false;
        zavLevel &level = m_levels.back();
        const bool logical =
            tok.Is("&&") || tok.Is("||") || tok.Is("^^") || tok.Is("and") || tok.Is("or") || tok.Is("xor");
        if (logical && ++level.logical > zavScriptLimits::MAX_LOGICAL_OPERATORS) {
            return Refuse(tok, zavStr::Format("more than %d logical operators in one expression",
                                              zavScriptLimits::MAX_LOGICAL_OPERATORS));
        }
        if (tok.kind == TK_WORD && level.block) {
            return StatementWord(level, prev, tok);
        }
        if (tok.kind != TK_OP) {
            return true;
        }
        const char c = tok.length == 1 ? tok.text[0] : '\0';
        if (c == '(' || c == '[' || c == '{') {
            return Open(level, c, prev, tok, haveNext, next, opensLambda);
        }
        if (c == ')' || c == ']' || c == '}') {
            Close(haveNext, next);
            return true;
        }
        if (c == ';') {
            EndExpression(level);
            if (level.block) {
                EndStatement(level, haveNext, next);
            }
            return true;
        }
        if (c == ',') {
            EndExpression(level);
            return true;
        }
        return Operator(level, c, prev, tok);
    }

    const zavStr &Refusal() const { return m_refusal; }

private:
    // The script's, the function's and the name's lengths.
    bool Count(const zavToken &tok) {
        if (++m_tokens > zavScriptLimits::MAX_TOKENS) {
            return Refuse(
                tok, zavStr::Format("script longer than %d tokens, includes and all", zavScriptLimits::MAX_TOKENS));
        }
        if (m_functionLevel >= 0 && ++m_functionTokens > zavScriptLimits::MAX_FUNCTION_TOKENS) {
            return Refuse(tok, zavStr::Format("function longer than %d tokens", zavScriptLimits::MAX_FUNCTION_TOKENS));
        }
        if (tok.kind == TK_WORD && tok.length > zavScriptLimits::MAX_NAME_LENGTH) {
            return Refuse(tok, zavStr::Format("name longer than %d characters", zavScriptLimits::MAX_NAME_LENGTH));
        }
        return true;
    }

    // A word in a statement block: if, else, for, do and while open heads.
    bool StatementWord(zavLevel &level, const zavToken &prev, const zavToken &tok) {
        const bool doTail = !level.heads.empty() && level.heads.back().kind == HEAD_DO && level.heads.back().done;
        if (!(tok.Is("if") || tok.Is("for") || tok.Is("do") || tok.Is("else") || (tok.Is("while") && !doTail))) {
            if (tok.Is("while")) {
                level.heads.back().tail = true;
            }
            return true;
        }
        zavHead head{tok.Is("if") ? HEAD_IF : tok.Is("do") ? HEAD_DO : tok.Is("else") ? HEAD_ELSE : HEAD_LOOP};
        if (head.kind == HEAD_IF && prev.Is("else") && !level.heads.empty() && level.heads.back().kind == HEAD_ELSE) {
            // else if: a chain of branches, one level however long. The
            // else gives way, and its if takes the next branch.
            level.heads.pop_back();
            m_depth--;
            if (!level.heads.empty() && level.heads.back().kind == HEAD_IF) {
                level.heads.back().done = false;
                return true;
            }
            level.heads.push_back(head);
            m_depth++;
            return true;
        }
        if (head.kind == HEAD_ELSE && !level.heads.empty() && level.heads.back().kind == HEAD_IF) {
            level.heads.back().done = true;
        }
        level.heads.push_back(head);
        if (++m_depth > zavScriptLimits::MAX_NESTING) {
            return Refuse(tok, zavStr::Format("statements nested deeper than %d", zavScriptLimits::MAX_NESTING));
        }
        return true;
    }

    bool Open(const zavLevel &level, char c, const zavToken &prev, const zavToken &tok, bool haveNext,
              const zavToken &next, bool opensLambda) {
        zavLevel inner;
        inner.open = c;
        inner.lambdaParameters = c == '(' && prev.Is("function");
        if (c == '[' && haveNext && next.Is("]")) {
            // An array type's brackets, one pair a level of the type.
            m_arrayDimensions = prev.Is("]") ? m_arrayDimensions + 1 : 1;
            if (m_arrayDimensions > zavScriptLimits::MAX_TYPE_NESTING) {
                return Refuse(tok, zavStr::Format("types nested deeper than %d", zavScriptLimits::MAX_TYPE_NESTING));
            }
        }
        if (opensLambda) {
            // A lambda's body holds statements, wherever it stands.
            inner.block = true;
            inner.lambda = true;
            if (++m_lambdas > zavScriptLimits::MAX_LAMBDA_NESTING) {
                return Refuse(tok,
                              zavStr::Format("lambdas nested deeper than %d", zavScriptLimits::MAX_LAMBDA_NESTING));
            }
        } else if (c == '{') {
            // After these an opening brace starts a list of values.
            const bool list =
                !level.block || prev.Is("=") || prev.Is(",") || prev.Is("(") || prev.Is("[") || prev.Is("return");
            inner.block = !list;
            if (inner.block && m_functionLevel < 0 &&
                (prev.Is(")") || prev.Is("const") || prev.Is("override") || prev.Is("final") || prev.Is("explicit") ||
                 prev.Is("property") || prev.Is("get") || prev.Is("set"))) {
                inner.function = true;
                m_functionLevel = static_cast<int>(m_levels.size());
                m_functionTokens = 0;
                if (++m_functions > zavScriptLimits::MAX_FUNCTIONS) {
                    return Refuse(tok, zavStr::Format("more than %d functions, includes and all",
                                                      zavScriptLimits::MAX_FUNCTIONS));
                }
            }
        }
        m_levels.push_back(inner);
        if (c == '[' && ++m_indexes > zavScriptLimits::MAX_INDEX_NESTING) {
            return Refuse(tok, zavStr::Format("indexes nested deeper than %d", zavScriptLimits::MAX_INDEX_NESTING));
        }
        if (++m_depth > zavScriptLimits::MAX_NESTING) {
            return Refuse(tok, zavStr::Format("brackets nested deeper than %d", zavScriptLimits::MAX_NESTING));
        }
        return true;
    }

    void Close(bool haveNext, const zavToken &next) {
        if (m_levels.size() == 1) {
            // A closing bracket with none open: the compiler reports it.
            return;
        }
        zavLevel &closed = m_levels.back();
        EndExpression(closed);
        m_depth -= static_cast<int>(closed.heads.size()) + 1;
        const bool block = closed.block && closed.open == '{';
        if (closed.open == '[') {
            m_indexes--;
        }
        if (closed.function) {
            m_functionLevel = -1;
        }
        if (closed.lambda) {
            m_lambdas--;
        }
        m_bLambdaBody = closed.lambdaParameters;
        m_levels.pop_back();
        if (block && m_levels.back().block) {
            EndStatement(m_levels.back(), haveNext, next);
        }
    }

    // Angle brackets, conditions, assignments and the other operators.
    bool Operator(zavLevel &level, char c, const zavToken &prev, const zavToken &tok) {
        // A type's template arguments nest as brackets do. After a name a
        // comparison cannot be told from them, and counts alike until an
        // operator no type holds.
        if (c == '<' && prev.kind == TK_WORD) {
            level.angles++;
            if (level.angles > zavScriptLimits::MAX_TYPE_NESTING) {
                return Refuse(tok, zavStr::Format("types nested deeper than %d", zavScriptLimits::MAX_TYPE_NESTING));
            }
            if (++m_depth > zavScriptLimits::MAX_NESTING) {
                return Refuse(tok, zavStr::Format("brackets nested deeper than %d", zavScriptLimits::MAX_NESTING));
            }
            return true;
        }
        if (level.angles > 0 && (c == '>' || tok.Is(">>") || tok.Is(">>>"))) {
            const int closed =
                static_cast<int>(tok.length) < level.angles ? static_cast<int>(tok.length) : level.angles;
            level.angles -= closed;
            m_depth -= closed;
            return true;
        }
        if (level.angles > 0 && c != ',' && c != '@' && c != '[' && c != ']' && !tok.Is("::")) {
            m_depth -= level.angles;
            level.angles = 0;
        }
        if (c == '?') {
            level.expression++;
            level.conditions++;
            if (++m_conditions > zavScriptLimits::MAX_CONDITIONS) {
                return Refuse(tok,
                              zavStr::Format("conditions (?:) nested deeper than %d", zavScriptLimits::MAX_CONDITIONS));
            }
            if (++m_depth > zavScriptLimits::MAX_NESTING) {
                return Refuse(tok, zavStr::Format("conditions nested deeper than %d", zavScriptLimits::MAX_NESTING));
            }
            return true;
        }
        // An expression's first assignment nests nothing; each further one
        // nests the rest of the chain in it.
        if (IsAssignment(tok) && level.assignments++ > 0) {
            level.expression++;
            if (level.assignments - 1 > zavScriptLimits::MAX_CHAINED_ASSIGNMENTS) {
                return Refuse(tok, zavStr::Format("more than %d assignments chained in one expression",
                                                  zavScriptLimits::MAX_CHAINED_ASSIGNMENTS));
            }
            if (++m_depth > zavScriptLimits::MAX_NESTING) {
                return Refuse(tok, zavStr::Format("assignments nested deeper than %d", zavScriptLimits::MAX_NESTING));
            }
            return true;
        }
        if (c != '.' && c != ':' && c != '@' && c != '=' && !tok.Is("::") &&
            ++level.operators > zavScriptLimits::MAX_OPERATORS) {
            return Refuse(tok,
                          zavStr::Format("more than %d operators in one expression", zavScriptLimits::MAX_OPERATORS));
        }
        return true;
    }

    void EndExpression(zavLevel &level) {
        m_depth -= level.expression + level.angles;
        m_conditions -= level.conditions;
        level.angles = 0;
        level.expression = 0;
        level.assignments = 0;
        level.conditions = 0;
        level.operators = 0;
        level.logical = 0;
    }

    // A statement of the block ended, `following` what comes after it: the
    // heads it completes close.
    void EndStatement(zavLevel &level, bool haveFollowing, const zavToken &following) {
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
            m_depth--;
        }
    }

    bool Refuse(const zavToken &at, const zavStr &what) {
        m_refusal = zavStr::Format("%s (%d, %d) : %s\n", m_name, at.line, at.column, what.c_str());
        return false;
    }

    const char *m_name;
    int &m_tokens;
    int &m_functions;
    std::vector<zavLevel> m_levels;
    int m_depth = 0;       // levels open: brackets, statement heads, assignments and conditions
    int m_indexes = 0;     // [ open
    int m_conditions = 0;  // conditions open in every level
    int m_functionLevel = -1;
    int m_functionTokens = 0;
    int m_lambdas = 0;           // lambda bodies open
    bool m_bLambdaBody = false;  // the next brace opens a lambda's body
    int m_arrayDimensions = 0;   // [] after [] in one type
    zavStr m_refusal;
};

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
    zavSectionScan scan(name, m_tokens, m_functions);
    zavToken prev;
    zavToken tok;
    zavToken next;
    bool haveNext = tokenizer.Next(next);
    while (haveNext) {
        prev = tok;
        tok = next;
        haveNext = tokenizer.Next(next);
        if (!scan.Take(prev, tok, haveNext, next)) {
            m_refusal = scan.Refusal();
            return false;
        }
    }
    return true;
}
