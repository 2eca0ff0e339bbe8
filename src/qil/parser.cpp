// QIL surface syntax: scanner and precedence parser building the list forms the evaluator runs.
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>

#include "qil/internal.h"

// A number literal as the nearest double, whatever its length: glibc's strtod rounds
// correctly; overflow gives infinity and underflow a denormal or 0, never a wrong value.
// The C locale, so that a decimal comma locale cannot cut the literal at its full stop.
double QILliteralReal(const std::string& text) {
  // Made once, on the first call, and kept for the life of the process. If it cannot be made, the
  // fallback below reads the number under the current locale.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

namespace {

enum Tok {
  T_END,
  T_NAME,
  T_IF,
  T_ELSE,
  T_WHILE,
  T_STRING,
  T_INTEGER,
  T_REAL,
  T_SEMI,
  T_LPAREN,
  T_RPAREN,
  T_COMMA,
  T_LBRACE,
  T_RBRACE,
  T_ASSIGN,
  T_NOT,
  T_QUEST,
  T_COLON,
  T_PLUS,
  T_MINUS,
  T_STAR,
  T_SLASH,
  T_PERCENT,
  T_BAR,
  T_AMP,
  T_CARET,
  T_LT,
  T_GT,
  T_EQ,
  T_LE,
  T_GE,
  T_NE,
  T_ANDAND,
  T_OROR,
  T_POW,
  T_BAD,  // a string literal not closed on its line
};

// The scanner fills text for names, numbers and strings only. In a string the escapes are already
// resolved and the quotes gone.
struct Token {
  Tok kind = T_END;
  std::string text;
  int line = 1;
};

// Thrown by fail() and DepthGuard and caught in QILparseSource. The message is a bare pointer, so
// it must be a string literal or otherwise outlive the throw.
struct ParseError {
  int line;
  const char* what;
};

class Lexer {
 public:
  explicit Lexer(QILcharSource& s) : src_(s) {}

  Token next() {
    for (;;) {
      int c = get();
      if (c < 0) return make(T_END);
      if (c == '\n') {
        ++line_;
        continue;
      }
      if (c == '/' && peek() == '/') {
        // to the end of the line, or of the input
        while (c >= 0 && c != '\n') c = get();
        // The loop above has already consumed the newline, so the newline case at the top of
        // next() will not see it and it must be counted here.
        if (c == '\n') ++line_;
        continue;
      }
      if (isAlpha(c)) {
        std::string t(1, static_cast<char>(c));
        while (isAlpha(peek()) || isDigit(peek())) t += static_cast<char>(get());
        if (t == "if") return make(T_IF);
        if (t == "else") return make(T_ELSE);
        if (t == "while") return make(T_WHILE);
        return make(T_NAME, std::move(t));
      }
      // A full stop starts a number only when a digit follows, as in .5; otherwise it falls
      // through to the switch and is skipped.
      if (isDigit(c) || (c == '.' && isDigit(peek()))) return number(c);
      if (c == '"') return string();
      switch (c) {
        case ';':
          return make(T_SEMI);
        case '(':
          return make(T_LPAREN);
        case ')':
          return make(T_RPAREN);
        case ',':
          return make(T_COMMA);
        case '{':
          return make(T_LBRACE);
        case '}':
          return make(T_RBRACE);
        case '?':
          return make(T_QUEST);
        case ':':
          return make(T_COLON);
        case '+':
          return make(T_PLUS);
        case '-':
          return make(T_MINUS);
        case '/':
          return make(T_SLASH);
        case '%':
          return make(T_PERCENT);
        case '^':
          return make(T_CARET);
        case '=':
          return two('=', T_EQ, T_ASSIGN);
        case '!':
          return two('=', T_NE, T_NOT);
        case '<':
          return two('=', T_LE, T_LT);
        case '>':
          return two('=', T_GE, T_GT);
        case '&':
          return two('&', T_ANDAND, T_AMP);
        case '|':
          return two('|', T_OROR, T_BAR);
        case '*':
          return two('*', T_POW, T_STAR);
        default:
          break;  // characters that start no token are skipped
      }
    }
  }

  int line() const { return line_; }

 private:
  static bool isAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(int c) { return c >= '0' && c <= '9'; }

  // Characters put back come out before new input, last in first out. The end mark -1 can be put
  // back like any character.
  int get() {
    if (!back_.empty()) {
      int c = back_.back();
      back_.pop_back();
      return c;
    }
    return src_.get();
  }
  int peek() {
    int c = get();
    back_.push_back(c);
    return c;
  }
  // The pushes run in reverse, b and then a, so that the next get() answers a again.
  int peek2() {  // the character after the next one
    int a = get();
    int b = get();
    back_.push_back(b);
    back_.push_back(a);
    return b;
  }
  Token make(Tok k, std::string t = {}) { return Token{k, std::move(t), line_}; }
  // Longest match wins: "<=" is one T_LE, while "===" gives T_EQ and then T_ASSIGN.
  Token two(char second, Tok both, Tok one) {
    if (peek() == second) {
      get();
      return make(both);
    }
    return make(one);
  }

  // c is the first character, already consumed. The text keeps the literal's spelling, and the
  // parser converts it.
  Token number(int c) {
    std::string t;
    bool real = false;
    if (c != '.') {
      t += static_cast<char>(c);
      while (isDigit(peek())) t += static_cast<char>(get());
    } else {
      // Put back so that the fraction step below handles .5 and 1.5 alike; the text then starts
      // with the full stop.
      back_.push_back(c);
    }
    // Without a digit after it the full stop is not part of the number, so "1." is the integer 1.
    if (peek() == '.' && isDigit(peek2())) {
      real = true;
      t += static_cast<char>(get());
      while (isDigit(peek())) t += static_cast<char>(get());
    }
    // An exponent counts only if digits follow, with or without a sign: 2e3 and 2e-3 are reals,
    // though they have no fraction.
    if (peek() == 'e') {
      int a = get();
      int b = peek();
      if (isDigit(b)) {
        t += static_cast<char>(a);
        while (isDigit(peek())) t += static_cast<char>(get());
        real = true;
      } else if ((b == '+' || b == '-') && isDigit(peek2())) {
        t += static_cast<char>(a);
        t += static_cast<char>(get());
        while (isDigit(peek())) t += static_cast<char>(get());
        real = true;
      } else {
        // Not an exponent after all. In "2ex" the x is already back on the stack, so pushing the e
        // on top restores the order and the next token is the name ex.
        back_.push_back(a);
      }
    }
    return make(real ? T_REAL : T_INTEGER, std::move(t));
  }

  Token string() {
    std::string t;
    for (;;) {
      int c = get();
      if (c < 0 || c == '\n') {
        // The newline goes back so that next() counts it; the bad token still carries the line on
        // which the literal stands.
        if (c == '\n') back_.push_back(c);
        return make(T_BAD);
      }
      if (c == '"') return make(T_STRING, std::move(t));
      if (c == '\\') {
        int e = get();
        if (e < 0 || e == '\n') {
          if (e == '\n') back_.push_back(e);
          return make(T_BAD);
        }
        t += e == 'n' ? '\n' : static_cast<char>(e);
        continue;
      }
      t += static_cast<char>(c);
    }
  }

  QILcharSource& src_;
  std::vector<int> back_;
  int line_ = 1;
};

// Binding, loosest first: && (1), || (2), assignment after a name (3), comparisons and ** (4),
// | & (5), + - (6), * / % (7), then the conditional ?: on its condition. All binary operators
// group to the left; a precedence-climbing loop with a depth guard parses them.
struct BinOp {
  int prec;
  // The function symbol put at the head of the form, not always the spelling in the source: a ** b
  // becomes (eq a b). Null means the token is no binary operator, which ends the loop in expr().
  const char* sym;
};

BinOp binop(Tok k) {
  switch (k) {
    case T_ANDAND:
      return {1, "&&"};
    case T_OROR:
      return {2, "||"};
    case T_EQ:
      return {4, "=="};
    case T_LE:
      return {4, "<="};
    case T_GE:
      return {4, ">="};
    case T_LT:
      return {4, "<"};
    case T_GT:
      return {4, ">"};
    case T_NE:
      return {4, "!="};
    case T_POW:
      return {4, "eq"};
    case T_BAR:
      return {5, "or"};
    case T_AMP:
      return {5, "and"};
    case T_PLUS:
      return {6, "+"};
    case T_MINUS:
      return {6, "-"};
    case T_STAR:
      return {7, "*"};
    case T_SLASH:
      return {7, "/"};
    case T_PERCENT:
      return {7, "rem"};
    default:
      return {0, nullptr};
  }
}

// The assigned value is parsed one level tighter, at 4, so a = b && c is (&& (setq a b) c), while
// a = b == c assigns the comparison.
constexpr int kAssignPrec = 3;

// Recursive descent straight to list forms, without a separate tree. Unfinished forms are held
// only in C++ locals, which the collector does not see; that works because nothing here evaluates.
// Code added here that evaluates would have to root them with QILroot.
class Parser {
 public:
  explicit Parser(QILcharSource& s) : lex_(s), m_(QILmachine()) {}

  // program: statements | (empty)
  QILobject* program(bool* several) {
    std::vector<QILobject*> stmts;
    while (peek().kind != T_END) stmts.push_back(statement());
    if (stmts.empty()) return m_.nil;
    if (stmts.size() == 1) return stmts[0];
    // Tells the caller that the outer list form is only a wrapper: "a; b;" and "list(a, b);" give
    // the same form, but only the first sets this.
    if (several) *several = true;
    return call("list", stmts);
  }

 private:
  // Bounds the recursion so that deep input ends in a parse error instead of exhausting the stack.
  // statement(), expr() and primary() each count, so one pair of parentheses costs two levels.
  // When the constructor throws, the count is not lowered again; QILparseSource drops the whole
  // parser then.
  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& pp) : p(pp) {
      if (++p.depth_ > kQILmaxParseDepth) throw ParseError{p.peek().line, "nested too deeply"};
    }
    ~DepthGuard() { --p.depth_; }
  };

  // The reference stays good while more tokens are appended to the deque, but not after take()
  // removes that token.
  const Token& peek(size_t n = 0) {
    while (ahead_.size() <= n) ahead_.push_back(lex_.next());
    return ahead_[n];
  }
  Token take() {
    peek();
    Token t = std::move(ahead_.front());
    ahead_.pop_front();
    return t;
  }
  [[noreturn]] void fail() { throw ParseError{peek().line, "syntax error"}; }
  void expect(Tok k) {
    if (peek().kind != k) fail();
    take();
  }

  // Builds from the last item backwards, so each cell is made with its final cdr. No items give
  // nil.
  QILobject* list(const std::vector<QILobject*>& items, QILobject* tail = nullptr) {
    QILobject* r = tail ? tail : m_.nil;
    for (size_t i = items.size(); i-- > 0;) r = QILmakeCons(items[i], r);
    return r;
  }
  QILobject* call(const char* name, const std::vector<QILobject*>& args) {
    return QILmakeCons(QILsymbolIntern(name), list(args));
  }

  // statement: expr ; | IF (expr) statement [ELSE statement] | WHILE (expr) statement
  //          | { statements } | call { statements }
  QILobject* statement() {
    DepthGuard g(*this);
    switch (peek().kind) {
      case T_LBRACE: {
        take();
        return call("list", block());
      }
      case T_IF: {
        take();
        expect(T_LPAREN);
        QILobject* c = expr(0);
        expect(T_RPAREN);
        // The inner statement() sees a following else first, so it belongs to the nearest if: "if
        // (a) if (b) c; else d;" gives (if a (if b c d)).
        QILobject* s1 = statement();
        if (peek().kind == T_ELSE) {
          take();
          QILobject* s2 = statement();
          return call("if", {c, s1, s2});
        }
        return call("if", {c, s1});
      }
      case T_WHILE: {
        take();
        expect(T_LPAREN);
        QILobject* c = expr(0);
        expect(T_RPAREN);
        QILobject* s = statement();
        return call("while", {c, s});
      }
      default:
        break;
    }
    QILobject* e = expr(0);
    bool bareCall = lastWasCall_;
    if (peek().kind == T_LBRACE && bareCall) {
      take();
      // The cast holds because lastWasCall_ is true only when primary() has just built a call
      // cell.
      auto* c = static_cast<QILcons*>(e);
      std::vector<QILobject*> body = block();
      // The call is taken apart to make the definition: f(x) { y; } becomes (defun f (x) y),
      // reusing the argument list as the parameter list.
      return QILmakeCons(QILsymbolIntern("defun"), QILmakeCons(c->car, QILmakeCons(c->cdr, list(body))));
    }
    expect(T_SEMI);
    return e;
  }

  // statements up to the closing brace (at least one)
  std::vector<QILobject*> block() {
    std::vector<QILobject*> stmts;
    // An empty block is a syntax error, because statement() finds no expression at the brace. The
    // end of the input fails the same way, so the loop cannot run on.
    do stmts.push_back(statement());
    while (peek().kind != T_RBRACE);
    take();
    return stmts;
  }

  // Parses an operand and then every operator that binds at least as tightly as minPrec; a looser
  // one is left for the caller.
  QILobject* expr(int minPrec) {
    DepthGuard g(*this);
    QILobject* left = operand();
    for (;;) {
      Tok k = peek().kind;
      // Tested before minPrec is looked at, so a + b ? c : d is (+ a (ifexpr b c d)).
      if (k == T_QUEST) {
        // binds tightest on its condition; the last part runs as far right as it can
        take();
        QILobject* mid = expr(0);
        expect(T_COLON);
        QILobject* last = expr(0);
        left = call("ifexpr", {left, mid, last});
        lastWasCall_ = false;
        continue;
      }
      BinOp op = binop(k);
      if (!op.sym || op.prec < minPrec) break;
      take();
      // One level higher keeps equal operators out of the right side, which groups them to the
      // left: a - b - c is (- (- a b) c).
      QILobject* right = expr(op.prec + 1);
      left = call(op.sym, {left, right});
      // The right side may have ended in a call and set the flag; left set, a brace after a + f(x)
      // would be taken for a function body.
      lastWasCall_ = false;
    }
    return left;
  }

  // ! primary | - primary | NAME = expr | primary
  QILobject* operand() {
    Tok k = peek().kind;
    if (k == T_NOT || k == T_MINUS) {
      take();
      // The sign takes a primary, not an expression: -a * b is (* (- a) b), and a second sign
      // needs parentheses.
      QILobject* p = primary();
      lastWasCall_ = false;
      return call(k == T_NOT ? "!" : "-", {p});
    }
    if (k == T_NAME && peek(1).kind == T_ASSIGN) {
      Token name = take();
      take();
      // The value may itself start with an assignment, so a = b = c is (setq a (setq b c)).
      QILobject* value = expr(kAssignPrec + 1);
      lastWasCall_ = false;
      return call("setq", {QILsymbolIntern(name.text), value});
    }
    return primary();
  }

  QILobject* primary() {
    DepthGuard g(*this);
    Token t = take();
    switch (t.kind) {
      case T_NAME: {
        QILsymbol* s = QILsymbolIntern(t.text);
        if (peek().kind != T_LPAREN) {
          lastWasCall_ = false;
          return s;
        }
        take();
        std::vector<QILobject*> args;
        if (peek().kind != T_RPAREN) {
          args.push_back(expr(0));
          while (peek().kind == T_COMMA) {
            take();
            args.push_back(expr(0));
          }
        }
        expect(T_RPAREN);
        lastWasCall_ = true;
        return QILmakeCons(s, list(args));
      }
      case T_INTEGER: {
        lastWasCall_ = false;
        int32_t v = 0;
        auto r = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
        // 2147483647 still fits; 2147483648 is out of range and becomes a real. A minus sign is
        // not part of the literal, so -2147483648 is a real too.
        if (r.ec == std::errc() && r.ptr == t.text.data() + t.text.size()) return QILmakeFixnum(v);
        return QILmakeFlonum(QILliteralReal(t.text));  // beyond 32 bits: the value as a real
      }
      case T_REAL:
        lastWasCall_ = false;
        return QILmakeFlonum(QILliteralReal(t.text));
      case T_STRING:
        lastWasCall_ = false;
        return QILmakeString(t.text);
      case T_LPAREN: {
        QILobject* e = expr(0);
        expect(T_RPAREN);
        lastWasCall_ = false;
        return e;
      }
      default:
        // Put back so that fail() reports the line of this token and not of the one after it.
        ahead_.push_front(std::move(t));
        fail();
    }
  }

  Lexer lex_;
  QILMachine& m_;
  std::deque<Token> ahead_;
  int depth_ = 0;
  // True while the latest expression is a call and nothing more. statement() needs it to tell f(x)
  // { ... } from other expressions before a brace; parentheses around the call clear it.
  bool lastWasCall_ = false;
};

// Holds a view, not a copy, so the text must outlive the source.
class TextSource : public QILcharSource {
 public:
  explicit TextSource(std::string_view t) : t_(t) {}
  int get() override {
    if (i_ >= t_.size() || t_[i_] == '\0') return -1;  // a text ends at its NUL
    // The cast keeps bytes from 0x80 up positive; as a signed char they could be mistaken for the
    // end mark.
    return static_cast<uint8_t>(t_[i_++]);
  }

 private:
  std::string_view t_;
  size_t i_ = 0;
};

// Reads the stream's buffer directly, so reaching the end does not set the stream's own state
// flags. A stream without a buffer reads as empty.
class PlainStreamSource : public QILcharSource {
 public:
  explicit PlainStreamSource(std::istream& in) : sb_(in.rdbuf()) {}
  int get() override {
    if (!sb_) return -1;
    int c = sb_->sbumpc();
    return c == EOF ? -1 : c;
  }

 private:
  std::streambuf* sb_;
};

}  // namespace

// Answers null for a syntax error but nil for an empty program, so callers must tell the two
// apart. Only ParseError is caught; running out of memory, for one, passes through to the caller.
QILobject* QILparseSource(QILcharSource& src, bool* several) {
  Parser p(src);
  if (several) *several = false;
  try {
    return p.program(several);
  } catch (const ParseError& e) {
    QILsetErrorf("QIL: Parsing error in line %d: %s.", e.line, e.what);
    return nullptr;
  }
}

QILobject* QILparseString(std::string_view text) {
  TextSource s(text);
  return QILparseSource(s);
}

QILobject* QILparseStream(std::istream& in) {
  PlainStreamSource s(in);
  return QILparseSource(s);
}
