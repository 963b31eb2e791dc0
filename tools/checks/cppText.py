"""cppText: the one reader of C++ text the checks in this folder share. It
blanks what is not code (comments of both kinds, string literals, raw ones
included, character literals and the preprocessor's lines with their
continuations) so that a check's patterns see only code, on the line and
column where the code stands.

    import cppText
    code = cppText.blank(text)             # same length, newlines kept
    code = cppText.blank_with_macros(text) # and the macros' bodies as code
    for number, line in enumerate(cppText.code_lines(text), 1): ...
    cppText.comments(text)[number - 1]     # what the comments of a line say
    cppText.directive_lines(text)          # the preprocessor's lines alone

A string keeps its quotes ("" with its insides blanked), so a check still sees
an expression there; a character literal likewise (''). A digit separator
(1'000) is no character literal. An unterminated comment or raw string blanks
to the end of the text, an unterminated string or character to the end of its
line, as a compiler would refuse them."""
import re

# The prefix and delimiter of a raw string: R"xyz( ... )xyz".
RAW_START = re.compile(r'(?:u8|[uUL])?R"([^()\\\s]{0,16})\(')
# What may stand glued in front of a character literal; any other word or
# number glued to a quote makes it a digit separator (1'000).
ENCODING_PREFIXES = ('u8', 'u', 'U', 'L')


# Where something other than plain code may start (a raw string's prefix
# too): a run of the other characters is code, taken in one piece.
SPECIAL = re.compile(r'[\n#/"\']|(?:u8|[uUL])?R"')
NOT_NEWLINE = re.compile(r'[^\n]')


def _spaces(text):
    # Most pieces are a line's part: blanked without a pattern.
    if '\n' not in text:
        return ' ' * len(text)
    return NOT_NEWLINE.sub(' ', text)


def _scan(text):
    """(code, comment, directive) texts of the same length as text: code with
    everything but code blanked, comment with everything but the comments'
    insides blanked, directive with everything but the preprocessor's lines
    blanked. Newlines stay in all three."""
    code, comment, directive = [], [], []
    i, n = 0, len(text)
    line_start = True

    def put(piece, is_code, is_directive=False):
        code.append(piece if is_code else _spaces(piece))
        comment.append(_spaces(piece))
        directive.append(piece if is_directive else _spaces(piece))

    while i < n:
        special = SPECIAL.search(text, i)
        j = special.start() if special else n
        if j > i:
            piece = text[i:j]
            put(piece, True)
            line_start = line_start and not piece.strip(' \t')
            i = j
            continue
        c = text[i]
        if c == '\n':
            line_start = True
            code.append(c)
            comment.append(c)
            directive.append(c)
            i += 1
            continue
        if line_start and c == '#':
            # A directive, with its continuation lines.
            j = i
            while j < n and text[j] != '\n':
                j += 2 if text.startswith('\\\n', j) else 1
            put(text[i:j], False, True)
            i = j
            continue
        if c not in ' \t':
            line_start = False
        if text.startswith('//', i):
            # A line comment runs on over a backslash at the end of its line.
            j = i
            while j < n and text[j] != '\n':
                j += 2 if text.startswith('\\\n', j) else 1
            code.append(_spaces(text[i:j]))
            comment.append('  ' + text[i + 2:j])
            directive.append(_spaces(text[i:j]))
            i = j
            continue
        if text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            code.append(_spaces(text[i:end]))
            closed = text.endswith('*/', 0, end) and end - i >= 4
            comment.append('  ' + text[i + 2:end - 2] + '  ' if closed else '  ' + text[i + 2:end])
            directive.append(_spaces(text[i:end]))
            i = end
            continue
        glued = i > 0 and (text[i - 1].isalnum() or text[i - 1] == '_')
        raw = None if glued else RAW_START.match(text, i)
        if raw:
            close = ')' + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            piece = text[i:end]
            put(piece[:raw.end() - i], True)
            inside = piece[raw.end() - i:]
            if inside.endswith(close):
                put(inside[:-len(close)], False)
                put(close, True)
            else:
                put(inside, False)
            i = end
            continue
        if c == '"' or (c == "'" and (not glued or _word_before(text, i) in ENCODING_PREFIXES)):
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' and j + 1 < n and text[j + 1] != '\n' else 1
            closed = j < n and text[j] == c
            put(c, True)
            put(text[i + 1:j], False)
            if closed:
                put(c, True)
                j += 1
            i = j
            continue
        put(c, True)
        i += 1
    return ''.join(code), ''.join(comment), ''.join(directive)


def _word_before(text, i):
    """The identifier or number glued to the front of position i."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == '_'):
        j -= 1
    return text[j:i]


def blank(text):
    """text with comments, literals' insides and preprocessor lines blanked
    to spaces: the same length, newlines kept."""
    return _scan(text)[0]


def blank_with_macros(text):
    """blank(text) with the code of the macros' bodies kept as well (their
    comments and literals blanked), for a check that must see code a macro
    expands to: the directive's own name and '#' stay blanked."""
    code, _, directive = _scan(text)
    # The directive's text without its '#', read again as plain code.
    inner = blank(re.sub(r'^(\s*)#\s*\w*', lambda m: _spaces(m.group(0)), directive, flags=re.M))
    return ''.join(d if d != ' ' else c for c, d in zip(code, inner))


def code_lines(text):
    """blank(text) split into lines."""
    return blank(text).split('\n')


def comments(text):
    """Per line of text, what its comments say (the rest blanked)."""
    return _scan(text)[1].split('\n')


def directive_lines(text):
    """Per line of text, the preprocessor's directive that starts on it (its
    continuation lines on the lines that follow), else blank: a directive in
    a comment or a raw string is none."""
    return _scan(text)[2].split('\n')


def read(path):
    """A file's text as the checks read it."""
    with open(path, encoding='utf-8', errors='replace') as f:
        return f.read()


def line_of(text, index):
    """The line number (from 1) of an offset of text."""
    return text.count('\n', 0, index) + 1
