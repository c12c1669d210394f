/*
 * Turns the text of one declaration file into a DeclFile by recursive descent over a token list
 * made up front. The top loop reads packages and the script until the End token; the method for
 * each construct starts on its first token and leaves the position just past its last one. Three
 * things are shared between the methods: the token position, the file being built, and a flag
 * saying that a body ended with a brace, which decides whether a semicolon may be left out. The
 * first mistake throws a DeclError, so a caller gets a whole DeclFile or none.
 */
#include "tools/gen/DeclParser.h"

#include <algorithm>
#include <set>
#include <string>

namespace abcgen::decl {

// Writes the type back in source form, recursing for the parameter: package "a.b" and name "C"
// give "a.b.C", and a Vector of that type gives "Vector.<a.b.C>".
std::string TypeExpr::text() const {
    switch (kind) {
        case Kind::Any:
            return "*";
        case Kind::Void:
            return "void";
        case Kind::Named:
            break;
    }
    // An empty package adds no dot, so a qualified name of the top-level package prints as the
    // bare name.
    std::string out = qualified && !package.empty() ? package + "." + name : name;
    if (!params.empty()) out += ".<" + params.front().text() + ">";
    return out;
}

namespace {

// The words that start a method kind right after a colon. Keep them in step with the branches of
// body(): a kind known only there would be read as a return type when it follows the parameter
// list directly.
const std::set<std::string_view> kindWords = {"native", "compiled", "generated", "bytecode"};
// Each of these needs its own branch in modifiers(); a word without one would fall to the last
// branch and be stored as a user namespace.
const std::set<std::string_view> modifierWords = {"public", "internal", "private",  "protected",
                                                  "static", "final",    "override", "dynamic"};
// The words that end a run of modifiers. They also help to recognize a user namespace, which is a
// plain word standing before one of these or before a modifier.
const std::set<std::string_view> declarationWords = {"function",  "var",       "const",  "class",
                                                     "interface", "namespace", "closure"};

// Holds the state of a single parse. The token list is not changed after construction, so a
// reference obtained from current() stays valid, and keeps naming the same token, after take() has
// moved on; several methods rely on this.
class Parser {
public:
    Parser(std::string_view source, const std::string& path) : m_tokens(tokenize(source, path)) {
        m_file.path = path;
    }

    // Can be called once per Parser, because the result is moved out of m_file at the end.
    DeclFile run() {
        bool lastWasScript = false;
        while (current().kind != TokenKind::End) {
            if (current().isWord("closure")) {
                // A closure at file level belongs to the script initializer, so it must come after
                // the script or after another closure of it. The test also guards the optional
                // dereferenced next: lastWasScript is true only once m_file.script has been set.
                if (!lastWasScript) fail("a closure follows the function it belongs to");
                // Closures take no annotations: they are looked for before annotations are read,
                // so a marker in front of 'closure' ends in the error below. Packages and classes
                // work the same way.
                m_file.script->initializer.closures.push_back(closure(Annotations{}));
                continue;
            }
            Annotations annotations = parseAnnotations();
            if (current().isWord("package")) {
                m_file.packages.push_back(package(std::move(annotations)));
                lastWasScript = false;
            } else if (current().isWord("script")) {
                script(std::move(annotations));
                lastWasScript = true;
            } else {
                fail("expected 'package' or 'script'");
            }
        }
        return std::move(m_file);
    }

private:
    const Token& current() const { return m_tokens[m_at]; }
    // Looking past the end yields the End token, so callers can test the kind or text without a
    // bounds check.
    const Token& peek(size_t ahead = 1) const {
        size_t at = m_at + ahead;
        return at < m_tokens.size() ? m_tokens[at] : m_tokens.back();
    }
    // Returns a copy and steps forward, except on the last token, where the position stays. m_at
    // is therefore a valid index at all times, but a loop that takes tokens must test for End
    // itself or it would never finish.
    Token take() { return m_tokens[m_at < m_tokens.size() - 1 ? m_at++ : m_at]; }

    // Reports at the current token. Where the offending token has already been taken, the methods
    // throw DeclError themselves with a position saved earlier.
    [[noreturn]] void fail(const std::string& message) const { throw DeclError(current().pos, message); }

    std::string describe(const Token& t) const {
        switch (t.kind) {
            case TokenKind::End:
                return "end of file";
            case TokenKind::String:
                return "a string";
            case TokenKind::Number:
                return "'" + t.text + "'";
            default:
                return "'" + t.text + "'";
        }
    }

    void expectPunct(std::string_view p) {
        if (!current().isPunct(p)) fail("expected '" + std::string(p) + "' but found " + describe(current()));
        take();
    }

    void expectWord(std::string_view w) {
        if (!current().isWord(w)) fail("expected '" + std::string(w) + "' but found " + describe(current()));
        take();
    }

    bool acceptPunct(std::string_view p) {
        if (!current().isPunct(p)) return false;
        take();
        return true;
    }

    // The argument names what was expected and goes into the error text, article included, as in
    // "a type". Keywords are identifiers to the lexer, so they are accepted as names here.
    std::string identifier(const char* what) {
        if (current().kind != TokenKind::Identifier)
            fail(std::string("expected ") + what + " but found " + describe(current()));
        return take().text;
    }

    // Reads a decimal or hex literal that must fit in 32 bits. A decimal text with a point or an
    // exponent is refused, since those characters are not digits. The token is taken only after
    // success, so errors point at the number itself.
    uint32_t unsignedNumber(const char* what) {
        if (current().kind != TokenKind::Number)
            fail(std::string("expected ") + what + " but found " + describe(current()));
        const std::string& text = current().text;
        uint64_t value = 0;
        // A bare "0x" is too short to count as hex; it is read as decimal and refused at the 'x'.
        bool hex = text.size() > 2 && (text[1] == 'x' || text[1] == 'X');
        for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
            char c = text[i];
            // Setting bit 0x20 turns an upper-case letter into lower case, so 'F' and 'f' both
            // give 15. The text 0x1F becomes 1, then 1 * 16 + 15 = 31.
            int digit = (c >= '0' && c <= '9') ? c - '0' : hex ? ((c | 0x20) - 'a' + 10) : -1;
            if (digit < 0) fail(std::string("expected ") + what + " but found " + describe(current()));
            value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
            // Testing after each digit keeps the value within 32 bits before the next
            // multiplication, so the 64-bit arithmetic cannot wrap however long the literal is.
            if (value > 0xFFFFFFFFull) fail(std::string(what) + " is too large");
        }
        take();
        return static_cast<uint32_t>(value);
    }

    std::string dottedName(const char* what) {
        std::string name = identifier(what);
        // A dot is taken only when an identifier follows. In "a.b.{" the result is "a.b" and the
        // second dot is left for the caller to reject.
        while (current().isPunct(".") && peek().kind == TokenKind::Identifier) {
            take();
            name += "." + take().text;
        }
        return name;
    }

    // Collects entries and markers in any order until something else comes up. One Annotations
    // object gathers them all, which is how marker() notices a marker repeated further on.
    Annotations parseAnnotations() {
        Annotations a;
        for (;;) {
            if (current().isPunct("[")) {
                a.metadata.push_back(metadata());
            } else if (current().isPunct("@")) {
                marker(a);
            } else {
                return a;
            }
        }
    }

    MetadataDecl metadata() {
        MetadataDecl m;
        m.pos = current().pos;
        expectPunct("[");
        m.name = identifier("a metadata name");
        if (acceptPunct("(")) {
            if (!current().isPunct(")")) {
                do {
                    std::string key;
                    // Recorded before the key is read, so the position is that of the key when
                    // there is one and of the value otherwise. Items and positions grow together
                    // and share their indexes.
                    m.itemPositions.push_back(current().pos);
                    // Only a following '=' makes the word a key. In [Name(a, b = "c")] the first
                    // item is the value "a" with an empty key, the second has key "b" and value
                    // "c".
                    if (current().kind == TokenKind::Identifier && peek().isPunct("=")) {
                        key = take().text;
                        take();
                    }
                    m.items.emplace_back(std::move(key), metadataValue());
                } while (acceptPunct(","));
            }
            expectPunct(")");
        }
        expectPunct("]");
        return m;
    }

    // The three kinds end up as plain text, so the string "12" and the number 12 can no longer be
    // told apart in the model.
    std::string metadataValue() {
        const Token& t = current();
        if (t.kind == TokenKind::String || t.kind == TokenKind::Number || t.kind == TokenKind::Identifier)
            return take().text;
        fail("expected a metadata value but found " + describe(t));
    }

    // Reads one @ marker into the annotations gathered so far. The position of the '@' is kept for
    // errors, because the current token has moved on by the time they are found.
    void marker(Annotations& a) {
        SourcePos pos = current().pos;
        take();
        std::string name = identifier("a marker name after '@'");
        expectPunct("(");
        if (name == "api") {
            if (a.api.given) throw DeclError(pos, "@api given twice");
            a.api.given = true;
            a.api.pos = pos;
            // 'none' stands alone: after it the closing parenthesis is required, so it cannot be
            // mixed with versions. An empty @api() is refused too, because the other branch
            // demands at least one number.
            if (current().isWord("none")) {
                take();
                a.api.none = true;
            } else {
                do {
                    SourcePos versionPos = current().pos;
                    uint32_t version = unsignedNumber("an API version");
                    // Both bounds are accepted, so 659 and 729 are the nearest values refused. The
                    // versions are stored in the order written.
                    if (version < 660 || version > 728)
                        throw DeclError(versionPos,
                                        "API version " + std::to_string(version) + " is not in 660..728");
                    for (uint32_t v : a.api.versions)
                        if (v == version)
                            throw DeclError(versionPos,
                                            "API version " + std::to_string(version) + " given twice");
                    a.api.versions.push_back(version);
                } while (acceptPunct(","));
            }
        } else if (name == "index" || name == "script") {
            // Binds to the optional that the marker fills, so the test for a repeat and the store
            // below serve both markers. Whether the marker suits the declaration is left to the
            // code that reads the declaration.
            std::optional<uint32_t>& slot = name == "index" ? a.index : a.script;
            if (slot) throw DeclError(pos, "@" + name + " given twice");
            (name == "index" ? a.indexPos : a.scriptPos) = pos;
            slot = unsignedNumber(name == "index" ? "an index" : "a script number");
        } else {
            throw DeclError(pos, "unknown marker @" + name);
        }
        expectPunct(")");
    }

    // Reads modifiers in any order up to the first word that is not one. The position is that of
    // the first modifier or, when there is none, of the token that follows.
    Modifiers modifiers() {
        Modifiers m;
        m.pos = current().pos;
        for (;;) {
            const Token& t = current();
            if (t.kind != TokenKind::Identifier) return m;
            bool isModifier = modifierWords.count(t.text) != 0;
            // A user namespace has no keyword of its own and is known by what follows it: in
            // "my_ns static function f()" the word my_ns stands before a modifier. Declaration
            // words are excluded first, since in "function final()" the word 'function' also
            // stands before a modifier and would be taken for a namespace.
            bool isUserNamespace = !isModifier && !declarationWords.count(t.text) &&
                                   peek().kind == TokenKind::Identifier &&
                                   (declarationWords.count(peek().text) || modifierWords.count(peek().text));
            if (!isModifier && !isUserNamespace) return m;
            auto setAccess = [&](Access access) {
                // Default means that nothing was written, so an explicit 'internal' counts as
                // given and "internal public" is refused. A user namespace fills the same slot and
                // cannot be combined with the others.
                if (m.access != Access::Default) fail("more than one access modifier");
                m.access = access;
            };
            auto setFlag = [&](bool& flag) {
                if (flag) fail("'" + t.text + "' given twice");
                flag = true;
            };
            if (t.text == "public")
                setAccess(Access::Public);
            else if (t.text == "internal")
                setAccess(Access::Internal);
            else if (t.text == "private")
                setAccess(Access::Private);
            else if (t.text == "protected")
                setAccess(Access::Protected);
            else if (t.text == "static")
                setFlag(m.isStatic);
            else if (t.text == "final")
                setFlag(m.isFinal);
            else if (t.text == "override")
                setFlag(m.isOverride);
            else if (t.text == "dynamic")
                setFlag(m.isDynamic);
            else {
                setAccess(Access::UserNamespace);
                m.userNamespace = t.text;
            }
            // Taken only after the branches above, so that an error about a repeated modifier
            // points at the repeat.
            take();
        }
    }

    PackageDecl package(Annotations annotations) {
        PackageDecl p;
        p.annotations = std::move(annotations);
        p.pos = current().pos;
        if (!p.annotations.metadata.empty())
            throw DeclError(p.annotations.metadata.front().pos, "metadata cannot be given to a package");
        if (p.annotations.index)
            throw DeclError(p.annotations.indexPos, "@index cannot be given to a package");
        expectWord("package");
        // Without a name the declarations go to the top-level package, whose name is the empty
        // string.
        if (current().kind == TokenKind::Identifier) p.name = dottedName("a package name");
        expectPunct("{");
        while (!acceptPunct("}")) {
            // The declaration methods would also fail at the end of the file; testing here gives a
            // message that names the unclosed brace.
            if (current().kind == TokenKind::End) fail("expected '}' to close package");
            if (current().isWord("closure")) {
                // The closure is attached to the definition stored last, so the order in the file
                // decides the owner. Several closures in a row go to the same function, because a
                // closure does not add a definition.
                if (p.definitions.empty() || p.definitions.back().kind != DefinitionDecl::Kind::Function)
                    fail("a closure follows the function it belongs to");
                p.definitions.back().function.closures.push_back(closure(Annotations{}));
                continue;
            }
            p.definitions.push_back(definition());
        }
        return p;
    }

    // Reads annotations and modifiers first, since they look the same for every declaration, and
    // lets the keyword choose the method. Only the member of the result that matches its kind is
    // filled; the others keep their defaults.
    DefinitionDecl definition() {
        Annotations annotations = parseAnnotations();
        Modifiers mods = modifiers();
        DefinitionDecl d;
        const Token& t = current();
        if (t.isWord("class") || t.isWord("interface")) {
            d.kind = DefinitionDecl::Kind::Class;
            d.classDecl = classDecl(std::move(annotations), mods);
        } else if (t.isWord("function")) {
            d.kind = DefinitionDecl::Kind::Function;
            d.function = function(std::move(annotations), mods);
        } else if (t.isWord("var") || t.isWord("const")) {
            d.kind = DefinitionDecl::Kind::Var;
            d.var = var(std::move(annotations), mods);
        } else if (t.isWord("namespace")) {
            d.kind = DefinitionDecl::Kind::Namespace;
            d.namespaceDecl = namespaceDecl(std::move(annotations), mods);
        } else {
            fail("expected a class, interface, function, var, const or namespace declaration but found " +
                 describe(t));
        }
        return d;
    }

    // Reads a class or an interface, told apart by the keyword, which is still the current token
    // on entry. The modifiers were read without knowing what they belong to, so those that do not
    // suit a class are refused here.
    ClassDecl classDecl(Annotations annotations, const Modifiers& mods) {
        ClassDecl c;
        c.annotations = std::move(annotations);
        c.modifiers = mods;
        c.pos = current().pos;
        c.isInterface = current().isWord("interface");
        take();
        if (mods.isStatic || mods.isOverride)
            throw DeclError(mods.pos, std::string(mods.isStatic ? "'static'" : "'override'") +
                                          " cannot be given to a class");
        if (mods.access == Access::Private || mods.access == Access::Protected ||
            mods.access == Access::UserNamespace)
            throw DeclError(mods.pos, "a class is public or internal");
        if (c.isInterface && (mods.isFinal || mods.isDynamic))
            throw DeclError(mods.pos, "an interface is neither final nor dynamic");
        c.name = identifier(c.isInterface ? "an interface name" : "a class name");
        if (current().isWord("extends")) {
            take();
            // An interface may extend several others, and they go into the same list that
            // 'implements' fills for a class. A class names at most one base; without 'extends'
            // the base stays empty rather than getting a default.
            if (c.isInterface) {
                do c.interfaces.push_back(type());
                while (acceptPunct(","));
            } else {
                c.base = type();
            }
        }
        if (!c.isInterface && current().isWord("implements")) {
            take();
            do c.interfaces.push_back(type());
            while (acceptPunct(","));
        }
        expectPunct("{");
        while (!acceptPunct("}")) {
            if (current().kind == TokenKind::End) fail("expected '}' to close " + c.name);
            if (current().isWord("closure")) {
                // The same rule as in a package: the closure goes to the member stored last, which
                // must be a function.
                if (c.members.empty() || c.members.back().kind != MemberDecl::Kind::Function)
                    fail("a closure follows the function it belongs to");
                c.members.back().function.closures.push_back(closure(Annotations{}));
                continue;
            }
            Annotations memberAnnotations = parseAnnotations();
            Modifiers memberMods = modifiers();
            // modifiers() accepts 'dynamic' anywhere, so it has to be refused for members here.
            if (memberMods.isDynamic)
                throw DeclError(memberMods.pos, "'dynamic' can only be given to a class");
            MemberDecl m;
            if (current().isWord("function")) {
                m.kind = MemberDecl::Kind::Function;
                m.function = function(std::move(memberAnnotations), memberMods);
            } else if (current().isWord("var") || current().isWord("const")) {
                m.kind = MemberDecl::Kind::Var;
                m.var = var(std::move(memberAnnotations), memberMods);
            } else {
                fail("expected a var, const or function declaration but found " + describe(current()));
            }
            c.members.push_back(std::move(m));
        }
        return c;
    }

    NamespaceDecl namespaceDecl(Annotations annotations, const Modifiers& mods) {
        NamespaceDecl n;
        n.annotations = std::move(annotations);
        n.modifiers = mods;
        n.pos = current().pos;
        take();
        n.name = identifier("a namespace name");
        expectPunct("=");
        if (current().kind != TokenKind::String)
            fail("expected the namespace URI as a string but found " + describe(current()));
        n.uri = take().text;
        expectPunct(";");
        return n;
    }

    // Reads a var or const, including those of an activation block, which come with empty
    // annotations and modifiers.
    VarDecl var(Annotations annotations, const Modifiers& mods) {
        VarDecl v;
        v.annotations = std::move(annotations);
        v.modifiers = mods;
        v.pos = current().pos;
        if (mods.isOverride) throw DeclError(mods.pos, "a var or const cannot override");
        v.isConst = current().isWord("const");
        take();
        v.name = identifier("a name");
        if (acceptPunct(":"))
            v.type = type();
        else
            v.type.pos = v.pos;
        if (acceptPunct("=")) v.value = literal();
        expectPunct(";");
        return v;
    }

    // A closure has a name and a signature but no modifiers or accessor, so it shares only
    // signatureAndBody() with function().
    FunctionDecl closure(Annotations annotations) {
        SourcePos pos = current().pos;
        take();  // closure
        FunctionDecl f;
        f.annotations = std::move(annotations);
        f.pos = pos;
        f.name = identifier("a closure name");
        signatureAndBody(f);
        return f;
    }

    FunctionDecl function(Annotations annotations, const Modifiers& mods) {
        FunctionDecl f;
        f.annotations = std::move(annotations);
        f.modifiers = mods;
        f.pos = current().pos;
        take();  // function
        // 'get' and 'set' are ordinary names unless another name follows: "function get size()"
        // declares an accessor called size, while "function get()" declares a function called get.
        if ((current().isWord("get") || current().isWord("set")) && peek().kind == TokenKind::Identifier) {
            f.accessor = current().isWord("get") ? Accessor::Get : Accessor::Set;
            take();
        }
        f.name = identifier("a function name");
        signatureAndBody(f);
        return f;
    }

    // Reads everything after the name, for functions and closures alike: parameters, optional
    // return type, optional body and the end of the declaration.
    void signatureAndBody(FunctionDecl& f) {
        expectPunct("(");
        if (!current().isPunct(")")) {
            do {
                // Tested at the start of each round, so "...rest" followed by a comma and anything
                // else fails.
                if (f.rest != Rest::None) fail("the rest parameter comes last");
                if (current().isPunct("...")) {
                    take();
                    if (current().kind == TokenKind::Identifier) {
                        f.rest = Rest::Named;
                        f.restName = take().text;
                    } else {
                        f.rest = Rest::Ignored;
                    }
                    // In a do-while loop 'continue' jumps to the condition, so the comma after the
                    // rest parameter is still looked for there.
                    continue;
                }
                ParamDecl p;
                p.pos = current().pos;
                p.name = identifier("a parameter name");
                if (acceptPunct(":"))
                    p.type = type();
                else
                    p.type.pos = p.pos;
                if (acceptPunct("=")) p.defaultValue = literal();
                f.params.push_back(std::move(p));
            } while (acceptPunct(","));
        }
        expectPunct(")");
        if (acceptPunct(":")) {
            // One colon can introduce a return type or a method kind, and the kind words win. ":
            // native" gives a body and no return type; ": int : native" gives both. Without a
            // return type hasReturnType stays false, which tells it apart from a written "*".
            if (current().kind == TokenKind::Identifier && kindWords.count(current().text)) {
                body(f.body);
            } else {
                f.hasReturnType = true;
                f.returnType = type();
                if (acceptPunct(":")) body(f.body);
            }
        }
        // A declaration ends with ';', which may be left out after a closing brace. The ';' is
        // tried first so that an optional one is consumed; left behind, it would be read as the
        // start of the next declaration and refused.
        if (!acceptPunct(";") && !m_justClosedBrace) fail("expected ';' but found " + describe(current()));
        // Cleared for the next declaration. One without a body never calls body(), so an old value
        // here would let it go without its semicolon.
        m_justClosedBrace = false;
    }

    // Reads the kind word and what belongs to it. The flag is cleared at the start and set again
    // by the parts that end with a brace, so the caller knows whether a ';' is required.
    void body(MethodBodyDecl& b) {
        b.pos = current().pos;
        std::string word = identifier("a method kind");
        m_justClosedBrace = false;
        if (word == "native") {
            b.kind = BodyKind::Native;
            if (acceptPunct("(")) {
                if (current().kind != TokenKind::String)
                    fail("expected the native name as a string but found " + describe(current()));
                b.nativeName = take().text;
                expectPunct(")");
            }
        } else if (word == "compiled") {
            b.kind = BodyKind::Compiled;
            if (current().isWord("pending")) {
                take();
                b.pending = true;
            }
            // 'uses' may be repeated, for example "uses arguments uses { ... }"; the entries of
            // several lists are appended to one.
            while (current().isWord("uses")) {
                take();
                if (current().isPunct("{")) {
                    usedPoolEntries(b);
                } else {
                    expectWord("arguments");
                    b.usesArguments = true;
                }
            }
            if (current().isWord("activation")) activation(b);
        } else if (word == "generated") {
            // A generated body counts as Compiled, so code that looks at the kind alone does not
            // see the difference; the generated flag tells them apart.
            b.kind = BodyKind::Compiled;
            b.generated = true;
            if (acceptPunct("(")) {
                // "generated()" sets this with an empty list and so differs from plain
                // "generated", which leaves it false.
                b.hasBaseArguments = true;
                if (!acceptPunct(")")) {
                    do b.baseArguments.push_back(literal());
                    while (acceptPunct(","));
                    expectPunct(")");
                }
            } else if (current().isWord("stop")) {
                take();
                b.timelineCall.kind = TimelineCall::Kind::Stop;
            } else if (current().isWord("gotoAndPlay") || current().isWord("gotoAndStop")) {
                b.timelineCall.kind = take().text == "gotoAndPlay" ? TimelineCall::Kind::GotoAndPlay
                                                                   : TimelineCall::Kind::GotoAndStop;
                timelineFrame(b.timelineCall);
            }
        } else if (word == "bytecode") {
            b.kind = BodyKind::Bytecode;
            if (current().isWord("activation")) activation(b);
            assembly(b.code);
        } else {
            // Reached when the kind follows a return type or the word 'script', where the word was
            // not checked against kindWords beforehand.
            throw DeclError(b.pos,
                            "unknown method kind '" + word + "' (native, compiled, generated or bytecode)");
        }
    }

    // The frame a generated goto passes: "(N)", "("label")" or "(random(scale, offset))".
    void timelineFrame(TimelineCall& call) {
        expectPunct("(");
        if (current().kind == TokenKind::String) {
            call.frame = TimelineCall::Frame::Label;
            call.label = take().text;
            if (call.label.empty()) fail("a frame label is not empty");
        } else if (current().isWord("random")) {
            take();
            call.frame = TimelineCall::Frame::Random;
            expectPunct("(");
            // The scale must be positive, while the offset may be 0. As Math.random() stays below
            // 1, random(5, 2) passes a frame from 2 to 6.
            call.scale = frameInteger(false);
            expectPunct(",");
            call.offset = frameInteger(true);
            expectPunct(")");
        } else {
            call.frame = TimelineCall::Frame::Number;
            // Zero is let through by the reader so that the next line can refuse it with a message
            // about frames.
            call.number = frameInteger(true);
            if (call.number < 1) fail("a frame number counts from 1");
        }
        expectPunct(")");
    }

    int32_t frameInteger(bool zeroAllowed) {
        const Token& t = current();
        // Only plain digits pass, which rules out hex, fractions and exponents. Six digits at most
        // means at most 999999, so neither stol nor the narrowing to 32 bits can overflow. A minus
        // sign is a token of its own, so negative values are refused as well.
        if (t.kind != TokenKind::Number || t.text.empty() ||
            !std::all_of(t.text.begin(), t.text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            t.text.size() > 6)
            fail("expected a small decimal integer but found " + describe(t));
        const int32_t value = int32_t(std::stol(take().text));
        if (value == 0 && !zeroAllowed) fail("expected a positive integer");
        return value;
    }

    // "uses { name N; string "t"; string cName = "t"; catch T; class T; }" after "compiled".
    void usedPoolEntries(MethodBodyDecl& b) {
        take();
        while (!acceptPunct("}")) {
            UsedPoolEntry entry;
            entry.pos = current().pos;
            if (current().isWord("name")) {
                take();
                // Braces inside a name enclose a namespace set; one more closes the uses.
                int depth = 0;
                while (!current().isPunct(";")) {
                    // The test for End is what stops this loop: take() does not move past the last
                    // token, so without it End tokens would be appended forever. A '}' at depth 0
                    // has no opening brace in the name and means that the ';' was forgotten.
                    if (current().kind == TokenKind::End || (current().isPunct("}") && depth == 0))
                        fail("expected ';' after the name");
                    if (current().isPunct("{")) ++depth;
                    if (current().isPunct("}")) --depth;
                    entry.operand.push_back(take());
                }
                if (entry.operand.empty()) fail("expected a name after 'name'");
                entry.kind = UsedPoolEntry::Kind::Multiname;
            } else if (current().isWord("string")) {
                take();
                // An identifier here can only be the C++ name, since the text itself is quoted.
                // Without one, cppName stays empty.
                if (current().kind == TokenKind::Identifier) {
                    entry.cppName = take().text;
                    expectPunct("=");
                }
                if (current().kind != TokenKind::String)
                    fail("expected the string as a quoted text but found " + describe(current()));
                entry.text = take().text;
                entry.kind = UsedPoolEntry::Kind::String;
            } else if (current().isWord("catch")) {
                take();
                entry.type = type();
                entry.kind = UsedPoolEntry::Kind::CatchType;
            } else if (current().isWord("class")) {
                take();
                entry.type = type();
                entry.kind = UsedPoolEntry::Kind::ClassType;
            } else {
                fail("expected 'name', 'string', 'catch' or 'class' but found " + describe(current()));
            }
            expectPunct(";");
            b.uses.push_back(std::move(entry));
        }
        m_justClosedBrace = true;
    }

    void activation(MethodBodyDecl& b) {
        take();
        b.hasActivation = true;
        expectPunct("{");
        while (!acceptPunct("}")) {
            if (!current().isWord("var") && !current().isWord("const"))
                fail("expected a var or const of the activation but found " + describe(current()));
            b.activation.push_back(var(Annotations{}, Modifiers{}));
        }
        m_justClosedBrace = true;
    }

    // Reads the frame sizes and then the instructions into lines. Operands are stored as raw
    // tokens, so a wrong operand or an unknown mnemonic is not noticed here.
    void assembly(AsmBody& code) {
        code.pos = current().pos;
        expectPunct("{");
        // Frame sizes come first; each one left out is computed.
        for (;;) {
            const Token& t = current();
            // A size word counts only with a number behind it; in any other position, such as
            // "scope:" used as a label, it is left to the instruction loop.
            if (t.isWord("maxStack") && peek().kind == TokenKind::Number) {
                take();
                code.maxStack = unsignedNumber("the stack size");
            } else if (t.isWord("locals") && peek().kind == TokenKind::Number) {
                take();
                code.localCount = unsignedNumber("the local count");
            } else if (t.isWord("scope") && peek().kind == TokenKind::Number) {
                take();
                // Both depths are set together: "scope 1..4" gives an initial depth of 1 and a
                // largest depth of 4. A body without 'scope' leaves both empty.
                code.initScopeDepth = unsignedNumber("the initial scope depth");
                expectPunct("..");
                code.maxScopeDepth = unsignedNumber("the largest scope depth");
            } else if (t.isPunct(";")) {
                take();
            } else {
                break;
            }
        }
        AsmLine line;
        bool lineOpen = false;
        int depth = 0;
        auto closeLine = [&] {
            // Stores a line that has a mnemonic or at least one label and ignores an empty one, so
            // calling it twice in a row does no harm. The line was moved from, hence the fresh
            // AsmLine afterwards.
            if (lineOpen || !line.labels.empty()) code.lines.push_back(std::move(line));
            line = AsmLine{};
            lineOpen = false;
        };
        for (;;) {
            const Token& t = current();
            if (t.kind == TokenKind::End) fail("expected '}' to close the bytecode body");
            // An instruction ends at a line break, or at ';' or '}' outside braces. The line break
            // counts even inside braces, so a namespace set has to stay on one line. The current
            // token is not consumed here; the tests below treat it as the start of the next line.
            if (lineOpen && (t.newlineBefore || (depth == 0 && (t.isPunct(";") || t.isPunct("}"))))) {
                closeLine();
            }
            if (t.isPunct("}") && depth == 0) {
                take();
                // Stores labels that stand at the very end of the body as a line with an empty
                // mnemonic, so that a jump to the end still has a target. An instruction still
                // open was already stored above.
                closeLine();
                m_justClosedBrace = true;
                return;
            }
            if (t.isPunct(";")) {
                take();
                continue;
            }
            if (!lineOpen) {
                // Labels gather until a mnemonic arrives, across line breaks too, because no line
                // is open yet. "L1:" and "L2: add" on two lines form one AsmLine with both labels,
                // placed at L1.
                if (t.kind == TokenKind::Identifier && peek().isPunct(":")) {
                    if (line.labels.empty()) line.pos = t.pos;
                    line.labels.push_back(take().text);
                    take();
                    continue;
                }
                if (t.kind != TokenKind::Identifier) fail("expected an instruction but found " + describe(t));
                if (line.labels.empty()) line.pos = t.pos;
                line.mnemonic = take().text;
                lineOpen = true;
                depth = 0;
                continue;
            }
            if (t.isPunct("{"))
                ++depth;
            else if (t.isPunct("}"))
                --depth;
            line.operands.push_back(take());
        }
    }

    TypeExpr type() {
        TypeExpr t;
        t.pos = current().pos;
        if (acceptPunct("*")) {
            t.kind = TypeExpr::Kind::Any;
            return t;
        }
        if (current().isWord("void")) {
            take();
            t.kind = TypeExpr::Kind::Void;
            return t;
        }
        t.kind = TypeExpr::Kind::Named;
        std::string first = identifier("a type");
        std::vector<std::string> parts{first};
        // Collects the dotted parts; the last is the name and the rest form the package, so
        // "a.b.C" gives package "a.b" and name "C". The loop ends before ".<", which is a token of
        // its own.
        while (current().isPunct(".") && peek().kind == TokenKind::Identifier) {
            take();
            parts.push_back(take().text);
        }
        t.name = parts.back();
        parts.pop_back();
        t.qualified = !parts.empty();
        for (size_t i = 0; i < parts.size(); ++i) t.package += (i ? "." : "") + parts[i];
        if (acceptPunct(".<")) {
            // The parameter is a full type, so Vector.<Vector.<int>> nests by recursion and each
            // level takes its own '>'.
            t.params.push_back(type());
            expectPunct(">");
        }
        return t;
    }

    // Reads a constant as written. The sign is kept apart from the number text, which is not
    // converted here because its type is not known yet.
    Literal literal() {
        Literal l;
        l.pos = current().pos;
        if (acceptPunct("-")) l.negative = true;
        const Token& t = current();
        if (t.kind == TokenKind::Number) {
            l.kind = Literal::Kind::Number;
            l.text = take().text;
            return l;
        }
        if (t.isWord("Infinity")) {
            take();
            l.kind = Literal::Kind::Infinity;
            return l;
        }
        // Only numbers and Infinity take a sign, so both are handled before this test; "-true" and
        // "-NaN" stop here.
        if (l.negative) fail("expected a number after '-' but found " + describe(t));
        if (t.kind == TokenKind::String) {
            l.kind = Literal::Kind::String;
            l.text = take().text;
            return l;
        }
        if (t.kind != TokenKind::Identifier) fail("expected a value but found " + describe(t));
        static const std::pair<std::string_view, Literal::Kind> words[] = {
            {"true", Literal::Kind::True}, {"false", Literal::Kind::False},
            {"null", Literal::Kind::Null}, {"undefined", Literal::Kind::Undefined},
            {"NaN", Literal::Kind::NaN},   {"computed", Literal::Kind::Computed},
        };
        // These words have to be tried before the fallback below, which would accept them as
        // namespace names.
        for (auto [word, kind] : words) {
            if (t.text == word) {
                take();
                l.kind = kind;
                return l;
            }
        }
        // Any other word, dotted or not, is taken as the name of a namespace. Whether such a
        // namespace exists is not checked here, so a misspelled 'ture' passes as one.
        l.kind = Literal::Kind::Namespace;
        l.text = dottedName("a value");
        return l;
    }

    // Reads "script" with an optional kind and stores it in the file. Its closures are not read
    // here: the loop in run() adds them to the initializer afterwards.
    void script(Annotations annotations) {
        SourcePos pos = current().pos;
        take();
        if (m_file.script) throw DeclError(pos, "a file forms one script: 'script' given twice");
        if (!annotations.metadata.empty())
            throw DeclError(annotations.metadata.front().pos, "metadata cannot be given to a script");
        if (annotations.api.given) throw DeclError(annotations.api.pos, "@api cannot be given to a script");
        if (annotations.index) throw DeclError(annotations.indexPos, "a script is numbered with @script");
        ScriptDecl s;
        s.annotations = std::move(annotations);
        s.pos = pos;
        s.initializer.pos = pos;
        m_justClosedBrace = false;
        // The body goes into the initializer, a function without name or parameters; with no kind
        // given it stays NotGiven.
        if (acceptPunct(":")) body(s.initializer.body);
        if (!acceptPunct(";") && !m_justClosedBrace) fail("expected ';' but found " + describe(current()));
        m_justClosedBrace = false;
        m_file.script = std::move(s);
    }

    std::vector<Token> m_tokens;
    // Index of the current token; it stays below the size of m_tokens, which ends with the End
    // token.
    size_t m_at = 0;
    DeclFile m_file;
    // Set by the parts of a body that end with '}', read and cleared where the declaration ends.
    // It is false between declarations.
    bool m_justClosedBrace = false;
};

}  // namespace

// Builds a new Parser for each call, so calls share no parse state. The path is used for the
// positions of the tokens and is kept in the result.
DeclFile parseDeclarations(std::string_view source, const std::string& path) {
    return Parser(source, path).run();
}

}  // namespace abcgen::decl
