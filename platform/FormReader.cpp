// The form-description reader: a small lexer and a recursive parser applying what it reads.
#include "platform/FormReader.h"

#include <charconv>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/EPropertyError.h"
#include "platform/TClassRegistry.h"
#include "platform/TControl.h"
#include "platform/TextCase.h"

namespace {

// Turns a textual form description into components and property values on a root object. TLexer
// cuts the text into tokens on request; TReader holds one token of lookahead and descends through
// objects, properties and values. Each property or event is applied as soon as its value is read,
// so nothing is kept as a tree. Loaded is called only after the whole text has been accepted.
// Errors leave through Fail as an EPropertyError carrying the line.
enum class TTokenKind { Identifier, String, Integer, Float, Symbol, End };

// One lexical unit. The default Kind is End, so a token left untouched stands for the end of the
// text.
struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;  // identifier, decoded string, symbol, or the number as written
  // Set for an Integer token only; Number is filled for both Integer and Float.
  int64_t Integer = 0;
  double Number = 0;
  int Line = 1;
};

// Marked noreturn because callers such as ReadValue end in it without returning a value.
[[noreturn]] void Fail(int line, const std::string& message) {
  throw EPropertyError("form description, line " + std::to_string(line) + ": " + message);
}

// Encodes one code point in one to four bytes, six bits in each trailing byte. Code 233 (0xE9)
// gives 0xC3 0xA9: 0xC0 plus the upper bits 3, then 0x80 plus the lower six bits 0x29. The caller
// has already ruled out surrogates and codes above 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Plain ASCII ranges, independent of the locale; a letter outside ASCII can stand only inside
// quotes.
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsIdentChar(char c) {
  return IsIdentStart(c) || IsDigit(c);
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Works on a view, so the description must outlive the lexer. After the last token Next keeps
// returning End, which lets the parser look at it as often as it likes.
class TLexer {
 public:
  explicit TLexer(std::string_view text) : FText(text) {
    // A UTF-8 byte order mark would otherwise be reported as an unexpected character.
    if (FText.starts_with("\xEF\xBB\xBF")) FPos = 3;
  }

  TToken Next() {
    SkipBlanks();
    TToken token;
    // Taken after the blanks are skipped, so it is the line the token starts on.
    token.Line = FLine;
    if (FPos >= FText.size()) return token;
    char c = FText[FPos];
    if (IsIdentStart(c)) {
      token.Kind = TTokenKind::Identifier;
      token.Text = ReadIdentifier();
    } else if (c == '\'' || c == '#') {
      token.Kind = TTokenKind::String;
      token.Text = ReadString();
    } else if (IsDigit(c) || c == '$' ||
               (c == '-' && FPos + 1 < FText.size() &&
                (IsDigit(FText[FPos + 1]) || FText[FPos + 1] == '$'))) {
      ReadNumber(token);
    } else if (std::string_view("=:[](),<>+").find(c) != std::string_view::npos) {
      token.Kind = TTokenKind::Symbol;
      token.Text = std::string(1, c);
      ++FPos;
    } else {
      Fail(FLine, "unexpected character '" + std::string(1, c) + "'");
    }
    return token;
  }

 private:
  // Only the line feed counts a line, so a CR LF pair counts once.
  void SkipBlanks() {
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '\n') {
        ++FLine;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        break;
      }
      ++FPos;
    }
  }

  std::string ReadIdentifier() {
    size_t start = FPos;
    while (FPos < FText.size()) {
      if (IsIdentChar(FText[FPos])) {
        ++FPos;
      } else if (FText[FPos] == '.' && FPos + 1 < FText.size() && IsIdentStart(FText[FPos + 1])) {
        ++FPos;  // a dotted name: Font.Height
      } else {
        break;
      }
    }
    return std::string(FText.substr(start, FPos - start));
  }

  // Quoted pieces and #code points written next to each other form one text.
  std::string ReadString() {
    std::string result;
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '\'') {
        ++FPos;
        while (true) {
          // A text may not run over a line end, so a forgotten quote is reported on its own line.
          // Longer texts are joined with '+' in ReadText.
          if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
            Fail(FLine, "text not closed by a quote before the end of the line");
          if (FText[FPos] == '\'') {
            // A doubled quote stands for one quote and does not close the text: 'It''s' gives
            // It's.
            if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
              result += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          result += FText[FPos++];
        }
      } else if (c == '#') {
        ++FPos;
        // "#65" and "#$41" both give "A". The digits stop at the first character that does not fit
        // the base, so "#13#10" is two codes.
        bool hex = FPos < FText.size() && FText[FPos] == '$';
        if (hex) ++FPos;
        size_t start = FPos;
        while (FPos < FText.size() && (hex ? IsHexDigit(FText[FPos]) : IsDigit(FText[FPos])))
          ++FPos;
        std::string_view digits = FText.substr(start, FPos - start);
        uint32_t code = 0;
        auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        // A missing number, an overflow of 32 bits, a code beyond Unicode and a surrogate half are
        // all refused, since none has a UTF-8 form.
        if (digits.empty() || error != std::errc() || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
          Fail(FLine, "'#" + std::string(hex ? "$" : "") + std::string(digits) +
                          "' is not a character code");
        AppendUtf8(result, code);
      } else {
        break;
      }
    }
    return result;
  }

  // Expects FPos on a digit, '$' or a minus sign before one of these, as Next has checked.
  // Token.Text keeps the number as written, sign and '$' included.
  void ReadNumber(TToken& token) {
    size_t start = FPos;
    bool negative = FText[FPos] == '-';
    if (negative) ++FPos;
    if (FPos < FText.size() && FText[FPos] == '$') {
      ++FPos;
      size_t digitsStart = FPos;
      while (FPos < FText.size() && IsHexDigit(FText[FPos])) ++FPos;
      std::string_view digits = FText.substr(digitsStart, FPos - digitsStart);
      uint64_t value = 0;
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
      // The magnitude is read unsigned and limited to the largest int64_t, so negating it below
      // cannot overflow.
      if (digits.empty() || error != std::errc() || value > 0x7FFFFFFFFFFFFFFFull)
        Fail(FLine, "'" + std::string(FText.substr(start, FPos - start)) + "' is not a number");
      token.Kind = TTokenKind::Integer;
      token.Integer = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    } else {
      bool isFloat = false;
      while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      // The point counts only with a digit behind it: "1.5" is a Float, while "1." ends the number
      // at 1 and leaves the dot to fail as the next token.
      if (FPos + 1 < FText.size() && FText[FPos] == '.' && IsDigit(FText[FPos + 1])) {
        isFloat = true;
        ++FPos;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
      }
      if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
        isFloat = true;
        ++FPos;
        if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
        // At least one digit must follow the 'e' and its sign, so "1e" and "2E+" are refused.
        size_t expStart = FPos;
        while (FPos < FText.size() && IsDigit(FText[FPos])) ++FPos;
        if (FPos == expStart)
          Fail(FLine, "'" + std::string(FText.substr(start, FPos - start)) + "' is not a number");
      }
      // Without this check "12ab" would split into the number 12 and the name "ab".
      if (FPos < FText.size() && IsIdentChar(FText[FPos]))
        Fail(FLine, "'" + std::string(FText.substr(start, FPos - start + 1)) + "' is not a number");
      std::string_view text = FText.substr(start, FPos - start);
      const char* first = text.data();
      const char* last = text.data() + text.size();
      std::errc error;
      // The conversion reads the text from `start`, minus sign included, so even the lowest
      // int64_t can be written in decimal.
      if (isFloat) {
        token.Kind = TTokenKind::Float;
        error = std::from_chars(first, last, token.Number).ec;
      } else {
        token.Kind = TTokenKind::Integer;
        error = std::from_chars(first, last, token.Integer).ec;
      }
      if (error != std::errc()) Fail(FLine, "'" + std::string(text) + "' is out of range");
    }
    // Lets a property that takes a fraction accept "5" as well as "5.0"; beyond 2^53 the double
    // may be rounded.
    if (token.Kind == TTokenKind::Integer) token.Number = static_cast<double>(token.Integer);
    token.Text = std::string(FText.substr(start, FPos - start));
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
};

// Words a token for the "found ..." part of a message; the end of the text needs its own wording
// because its Text is empty.
std::string Describe(const TToken& token) {
  switch (token.Kind) {
    case TTokenKind::End:
      return "the end of the text";
    case TTokenKind::String:
      return "the text '" + token.Text + "'";
    default:
      return "'" + token.Text + "'";
  }
}

// Tells events from properties by spelling alone: "OnClick" is an event, "Only" is not, as its
// third letter is no capital. A dotted name is always a property. The length test comes first
// because it guards the indexing.
bool IsEventName(const std::string& name) {
  return name.size() > 2 && AsciiLower(name[0]) == 'o' && AsciiLower(name[1]) == 'n' &&
         name[2] >= 'A' && name[2] <= 'Z' && name.find('.') == std::string::npos;
}

// FToken is always the next token not yet consumed. Each Read method starts with it on the first
// token of its construct and leaves it on the one after the last.
class TReader {
 public:
  TReader(TComponent& root, std::string_view description) : FRoot(root), FLexer(description) {
    Advance();
  }

  void Read() {
    ReadObject(nullptr);
    if (FToken.Kind != TTokenKind::End)
      Fail(FToken.Line,
           "expected the end of the text after the outer object, found " + Describe(FToken));
    // Components stand in FLoaded in the order of the text, an enclosing object before those
    // inside it. The root is not in the list and comes last, when all the others have been told.
    for (TComponent* component : FLoaded) component->Loaded();
    FRoot.Loaded();
  }

 private:
  void Advance() { FToken = FLexer.Next(); }

  bool AtKeyword(const char* keyword) const {
    return FToken.Kind == TTokenKind::Identifier && SameText(FToken.Text, keyword);
  }
  bool AtSymbol(char symbol) const {
    return FToken.Kind == TTokenKind::Symbol && FToken.Text[0] == symbol;
  }

  // `what` names the expected thing in the error message. The text is copied before Advance
  // replaces the token.
  std::string ExpectIdentifier(const char* what) {
    if (FToken.Kind != TTokenKind::Identifier)
      Fail(FToken.Line, "expected " + std::string(what) + ", found " + Describe(FToken));
    std::string text = FToken.Text;
    Advance();
    return text;
  }

  void ExpectSymbol(char symbol) {
    if (!AtSymbol(symbol))
      Fail(FToken.Line, "expected '" + std::string(1, symbol) + "', found " + Describe(FToken));
    Advance();
  }

  // `enclosing` is nullptr for the outer object, which is the root itself.
  void ReadObject(TComponent* enclosing) {
    // Kept for the messages below, because FToken moves on while the header and the body are read.
    int line = FToken.Line;
    if (!AtKeyword("object")) Fail(line, "expected 'object', found " + Describe(FToken));
    Advance();
    std::string name = ExpectIdentifier("the object's name");
    ExpectSymbol(':');
    std::string className = ExpectIdentifier("the object's class");
    // The lexer delivers a dotted name as one identifier, which is right for a property but not
    // for an object.
    if (name.find('.') != std::string::npos) Fail(line, "'" + name + "' is not a name");

    TComponent* component = nullptr;
    if (enclosing == nullptr) {
      if (!SameText(className, FRoot.ClassName()))
        Fail(line, "the description is of class " + className + " but is read into a " +
                       FRoot.ClassName());
      component = &FRoot;
      FRoot.SetName(name);
    } else {
      // Names are unique over the whole description and not just among siblings, because every
      // component is looked up in the root. They are compared in lower case, so "Edit1" and
      // "EDIT1" clash.
      if (!FNames.insert(LowerText(name)).second)
        Fail(line, "a second object named '" + name + "'");
      component = FRoot.FindComponent(name);
      if (component != nullptr) {
        // Created by the root's constructor: the description only sets its properties.
        if (!SameText(component->ClassName(), className))
          Fail(line, "object " + name + " is a " + component->ClassName() + ", not a " + className);
      } else {
        TComponentFactory factory = FindComponentClass(className);
        if (!factory) Fail(line, "unknown class " + className + " of object " + name);
        std::unique_ptr<TComponent> created = factory();
        created->SetName(name);
        // The root takes the component over whatever the nesting depth; `component` only points to
        // it from here on. Nesting decides the visual parent, set below.
        component = FRoot.InsertComponent(std::move(created));
      }
      auto* control = dynamic_cast<TControl*>(component);
      auto* parent = dynamic_cast<TControl*>(enclosing);
      // Done before the body is read, so properties are set on a control that already has its
      // parent. A component that is no control, or stands inside one that is none, gets no parent.
      if (control != nullptr && parent != nullptr) {
        try {
          control->SetParent(parent);
        } catch (const std::exception& error) {
          Fail(line, "object " + name + ": " + error.what());
        }
      }
      // Added before the body is read, which puts it ahead of the objects nested in it.
      FLoaded.push_back(component);
    }

    while (!AtKeyword("end")) {
      // Checked here so that the message can name the open object and its first line.
      if (FToken.Kind == TTokenKind::End)
        Fail(FToken.Line,
             "object " + name + " (line " + std::to_string(line) + ") is not closed by 'end'");
      if (AtKeyword("object")) {
        ReadObject(component);
        continue;
      }
      // A value may span several lines; errors in applying it are reported where the property
      // starts.
      int propertyLine = FToken.Line;
      std::string property = ExpectIdentifier("a property name, 'object' or 'end'");
      ExpectSymbol('=');
      TPropertyValue value = ReadValue();
      Apply(*component, property, value, propertyLine);
    }
    Advance();
  }

  // Handlers are looked up on the root, whichever component has the event, so the root must
  // publish them before reading starts. Exceptions from the component are raised again with the
  // object and line added.
  void Apply(TComponent& component, const std::string& property, const TPropertyValue& value,
             int line) {
    std::string where = "object " + component.Name() + " (" + component.ClassName() + "): ";
    if (IsEventName(property)) {
      if (value.Kind != TPropertyValue::TKind::Identifier)
        Fail(line, where + "event " + property + " needs the name of a handler");
      TNotifyEvent handler = FRoot.FindMethod(value.Text);
      if (!handler)
        Fail(line, where + "handler '" + value.Text + "' for " + property +
                       " is not published by " + FRoot.ClassName());
      try {
        component.SetEvent(property, std::move(handler));
      } catch (const std::exception& error) {
        Fail(line, where + error.what());
      }
      return;
    }
    try {
      component.SetProperty(property, value);
    } catch (const std::exception& error) {
      Fail(line, where + error.what());
    }
  }

  // A text with optional continuations: 'abc' + 'def' (the '+' may end a line).
  std::string ReadText() {
    std::string text = FToken.Text;
    Advance();
    while (AtSymbol('+')) {
      Advance();
      if (FToken.Kind != TTokenKind::String)
        Fail(FToken.Line, "expected a text after '+', found " + Describe(FToken));
      // The pieces are joined with nothing between them; a line break must be written as a code
      // such as #13#10.
      text += FToken.Text;
      Advance();
    }
    return text;
  }

  // Leaves FToken after the value. Sets, lists and collections are told apart by their opening
  // bracket, and a collection calls back here for its item properties, so values can nest.
  TPropertyValue ReadValue() {
    TPropertyValue value;
    switch (FToken.Kind) {
      case TTokenKind::String:
        value.Kind = TPropertyValue::TKind::String;
        value.Text = ReadText();
        return value;
      case TTokenKind::Integer:
        value.Kind = TPropertyValue::TKind::Integer;
        value.Integer = FToken.Integer;
        value.Number = FToken.Number;
        Advance();
        return value;
      case TTokenKind::Float:
        value.Kind = TPropertyValue::TKind::Float;
        value.Number = FToken.Number;
        Advance();
        return value;
      case TTokenKind::Identifier:
        // These two words always become a Boolean; any other bare word is passed on as an
        // identifier for the component to interpret.
        if (SameText(FToken.Text, "True") || SameText(FToken.Text, "False")) {
          value.Kind = TPropertyValue::TKind::Boolean;
          value.Boolean = SameText(FToken.Text, "True");
        } else {
          value.Kind = TPropertyValue::TKind::Identifier;
          value.Text = FToken.Text;
        }
        Advance();
        return value;
      case TTokenKind::Symbol:
        if (AtSymbol('[')) return ReadSet();
        if (AtSymbol('(')) return ReadStringList();
        if (AtSymbol('<')) return ReadCollection();
        break;
      case TTokenKind::End:
        break;
    }
    Fail(FToken.Line, "expected a value, found " + Describe(FToken));
  }

  TPropertyValue ReadSet() {
    TPropertyValue value;
    value.Kind = TPropertyValue::TKind::Set;
    Advance();
    if (AtSymbol(']')) {
      Advance();
      return value;
    }
    while (true) {
      if (FToken.Kind != TTokenKind::Identifier && FToken.Kind != TTokenKind::Integer)
        Fail(FToken.Line, "expected a set member, found " + Describe(FToken));
      // Members are kept as text, numbers too and as written: "[$10]" yields the item "$10".
      value.Items.push_back(FToken.Text);
      Advance();
      if (AtSymbol(']')) break;
      // A comma must be followed by another member, so "[a,]" is refused while "[]" is the empty
      // set.
      ExpectSymbol(',');
    }
    Advance();
    return value;
  }

  TPropertyValue ReadStringList() {
    TPropertyValue value;
    value.Kind = TPropertyValue::TKind::StringList;
    Advance();
    while (!AtSymbol(')')) {
      if (FToken.Kind != TTokenKind::String)
        Fail(FToken.Line, "expected a text or ')' in the list, found " + Describe(FToken));
      // Entries are separated by blanks alone and '+' joins pieces of one entry: ('a' 'b' + 'c')
      // gives "a" and "bc".
      value.Items.push_back(ReadText());
    }
    Advance();
    return value;
  }

  TPropertyValue ReadCollection() {
    TPropertyValue value;
    value.Kind = TPropertyValue::TKind::Collection;
    Advance();
    while (!AtSymbol('>')) {
      if (!AtKeyword("item"))
        Fail(FToken.Line, "expected 'item' or '>' in the collection, found " + Describe(FToken));
      Advance();
      std::vector<TPropertyItem> item;
      // Ends even when 'end' is missing, because ExpectIdentifier fails at the end of the text.
      // Item properties are only collected in order here; the component receives them with the
      // whole collection.
      while (!AtKeyword("end")) {
        std::string property = ExpectIdentifier("a property name or 'end' in the item");
        ExpectSymbol('=');
        item.push_back({property, ReadValue()});
      }
      Advance();
      value.Collection.push_back(std::move(item));
    }
    Advance();
    return value;
  }

  TComponent& FRoot;
  TLexer FLexer;
  TToken FToken;
  // Lower-case names of the objects met so far, the outer one excepted.
  std::set<std::string> FNames;
  // Not owned: the root holds these components.
  std::vector<TComponent*> FLoaded;
};

}  // namespace

// The reader lives for this one call, so both arguments need to last only until it returns.
void ReadComponentResource(TComponent& root, std::string_view description) {
  TReader(root, description).Read();
}
