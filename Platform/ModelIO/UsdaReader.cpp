/*
 * Reads an ASCII USD layer into a scene graph in one forward pass, with one token of look-ahead.
 * Lexer cuts the text into tokens that are views of the caller's bytes. Parser descends through
 * the prims, collects what a body declares in a PrimState, and gives the node its transform and
 * mesh once the body closes. Parsing methods return false after storing the reason in m_failure,
 * which parse hands to readLayer. Values the scene does not need are stepped over, but their
 * brackets must still balance.
 */
#include "ModelIO/UsdaReader.h"

#include "Text/NumberText.h"

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// After invalid the lexer stands at the end of the text, so the next token is end and a loop over
// tokens cannot stall.
enum class TokenType { end, identifier, string, number, path, assetPath, punctuation, invalid };

struct Token {
    TokenType type = TokenType::end;
    std::string_view text; // a string's or path's content, without its delimiters

    bool is(char c) const { return type == TokenType::punctuation && text.size() == 1 && text[0] == c; }
    bool isWord(std::string_view word) const { return type == TokenType::identifier && text == word; }
};

bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// Colons and dots are part of a name, so xformOp:translate:pivot and points.timeSamples each come
// out as one token.
bool isIdentifierPart(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9') || c == ':' || c == '.'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    explicit Lexer(std::string_view text) : m_text(text) {}

    // Scans once per token and keeps the result for next. The reference is to m_peeked, which the
    // first peek after a next overwrites, so test it before consuming or take a copy.
    const Token& peek()
    {
        if (!m_hasPeeked) {
            m_peeked = scan();
            m_hasPeeked = true;
        }
        return m_peeked;
    }
    Token next()
    {
        const Token token = peek();
        m_hasPeeked = false;
        return token;
    }

private:
    // The layer's opening #usda line is passed over here as a comment, so the parser first sees
    // what follows it. A block comment left open runs to the end of the text.
    void skipSpaceAndComments()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '#' || m_text.substr(m_pos, 2) == "//") {
                const auto end = m_text.find('\n', m_pos);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
            } else if (m_text.substr(m_pos, 2) == "/*") {
                const auto end = m_text.find("*/", m_pos + 2);
                m_pos = end == std::string_view::npos ? m_text.size() : end + 2;
            } else {
                return;
            }
        }
    }

    // Text up to the closing delimiter, which is consumed; invalid when there is none.
    Token delimited(TokenType type, std::size_t start, std::string_view closing, bool escapes)
    {
        std::size_t i = start;
        while (i < m_text.size()) {
            // The escaped character is stepped over with its backslash, so an escaped quote does
            // not end the string; both stay in the token's text. A backslash at the very end moves
            // i past the text, and the string counts as unclosed.
            if (escapes && m_text[i] == '\\') {
                i += 2;
                continue;
            }
            if (m_text.substr(i, closing.size()) == closing) {
                m_pos = i + closing.size();
                return {type, m_text.substr(start, i - start)};
            }
            ++i;
        }
        m_pos = m_text.size();
        return {TokenType::invalid, {}};
    }

    Token scan()
    {
        skipSpaceAndComments();
        if (m_pos >= m_text.size())
            return {};
        const char c = m_text[m_pos];
        const std::string_view rest = m_text.substr(m_pos);
        if (c == '"' || c == '\'') {
            // Triple quotes are tried first, since they would otherwise read as an empty string
            // followed by an opening quote. A true empty string falls through to the plain case
            // and closes at once.
            const std::string_view triple = c == '"' ? std::string_view("\"\"\"") : std::string_view("'''");
            if (rest.substr(0, 3) == triple)
                return delimited(TokenType::string, m_pos + 3, triple, true);
            return delimited(TokenType::string, m_pos + 1, rest.substr(0, 1), true);
        }
        if (c == '<')
            return delimited(TokenType::path, m_pos + 1, ">", false);
        if (c == '@') {
            if (rest.substr(0, 3) == "@@@")
                return delimited(TokenType::assetPath, m_pos + 3, "@@@", true);
            return delimited(TokenType::assetPath, m_pos + 1, "@", false);
        }
        if (isIdentifierStart(c)) {
            std::size_t end = m_pos + 1;
            while (end < m_text.size() && isIdentifierPart(m_text[end]))
                ++end;
            const Token token{TokenType::identifier, m_text.substr(m_pos, end - m_pos)};
            m_pos = end;
            return token;
        }
        if (isDigit(c) || c == '-' || c == '+' || c == '.') {
            double value = 0;
            const std::size_t length = NumberText::parseDouble(rest, value);
            if (length == 0) {
                m_pos = m_text.size();
                return {TokenType::invalid, {}};
            }
            m_pos += length;
            return {TokenType::number, rest.substr(0, length)};
        }
        if (std::string_view("()[]{}=,;:&").find(c) != std::string_view::npos) {
            ++m_pos;
            return {TokenType::punctuation, rest.substr(0, 1)};
        }
        m_pos = m_text.size();
        return {TokenType::invalid, {}};
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    Token m_peeked;
    bool m_hasPeeked = false;
};

// What a prim's body declared that the scene needs.
struct PrimState {
    std::vector<float> points;
    std::vector<std::int64_t> faceVertexCounts;
    std::vector<std::int64_t> faceVertexIndices;
    bool leftHanded = false;
    // Keyed by the full property name, suffix included. Declaring an op does not apply it; only an
    // entry in opOrder does.
    std::vector<std::pair<std::string, SceneMatrix>> ops;
    std::vector<std::string> opOrder;
};

constexpr double degrees = 3.14159265358979323846 / 180.0;

SceneMatrix rotation(SceneQuaternion q)
{
    return SceneMatrix::fromTranslationRotationScale({0, 0, 0}, q, {1, 1, 1});
}

SceneQuaternion axisRotation(char axis, double angleDegrees)
{
    const SceneVector3 direction{axis == 'X' ? 1.0 : 0.0, axis == 'Y' ? 1.0 : 0.0, axis == 'Z' ? 1.0 : 0.0};
    return SceneQuaternion::fromAxisAngle(direction, angleDegrees * degrees);
}

// Prims of these types get no node, and through parentDefined neither does anything beneath them.
// Their bodies are still parsed.
bool isNonGeometricType(std::string_view type)
{
    return type == "Material" || type == "Shader" || type == "NodeGraph" || type == "GeomSubset";
}

class Parser {
public:
    Parser(std::string_view text, const ModelImporter::Options& options) : m_lexer(text), m_options(options) {}

    // Returns nullopt on success. A parsing method that returns false must have set m_failure,
    // otherwise the failure would come back as nullopt and pass for success.
    std::optional<ModelIOError::Kind> parse(SceneNode& root)
    {
        if (m_lexer.peek().is('(') && !skipBalanced())
            return m_failure;
        while (m_lexer.peek().type != TokenType::end) {
            if (!parsePrim(&root, 1, true))
                return m_failure;
        }
        return std::nullopt;
    }

private:
    bool failWith(ModelIOError::Kind kind = ModelIOError::Kind::unreadable)
    {
        m_failure = kind;
        return false;
    }

    bool expect(char c)
    {
        if (!m_lexer.next().is(c))
            return failWith();
        return true;
    }

    // Asks the cancellation token once every 65,536 calls, when the low 16 bits of the count are
    // all 0, so long arrays can be cancelled without a check per element.
    bool poll()
    {
        if ((++m_polls & 0xFFFF) == 0 && m_options.cancellation.isCancelled())
            return failWith(ModelIOError::Kind::cancelled);
        return true;
    }

    // The bracketed group that starts at the next token, whatever it holds.
    bool skipBalanced()
    {
        // Holds the closers still owed, innermost last: after ( [ it is ) ], so the next closer
        // must be ]. Kinds are matched, not only counted, so ( ] fails. Brackets inside strings or
        // paths belong to those tokens and do not count. Depth here costs no recursion.
        std::vector<char> closers;
        do {
            const Token token = m_lexer.next();
            if (token.type == TokenType::end || token.type == TokenType::invalid)
                return failWith();
            if (token.is('('))
                closers.push_back(')');
            else if (token.is('['))
                closers.push_back(']');
            else if (token.is('{'))
                closers.push_back('}');
            else if (token.is(')') || token.is(']') || token.is('}')) {
                if (closers.empty() || !token.is(closers.back()))
                    return failWith();
                closers.pop_back();
            } else if (closers.empty()) {
                return failWith();
            }
            if (!poll())
                return false;
        } while (!closers.empty());
        return true;
    }

    bool skipValue()
    {
        const Token& token = m_lexer.peek();
        if (token.is('(') || token.is('[') || token.is('{'))
            return skipBalanced();
        // A single token will do as a value, punctuation aside. Refusing that makes a missing
        // value a failure, where an = directly before a closing brace would otherwise swallow the
        // brace.
        const Token taken = m_lexer.next();
        if (taken.type == TokenType::end || taken.type == TokenType::invalid || taken.type == TokenType::punctuation)
            return failWith();
        return true;
    }

    bool number(double& value)
    {
        const Token token = m_lexer.next();
        if ((token.type != TokenType::number && token.type != TokenType::identifier) ||
            NumberText::parseDouble(token.text, value) != token.text.size() || token.text.empty())
            return failWith();
        return true;
    }

    // "(" n, n, … ")" with count numbers.
    bool tuple(double* values, int count)
    {
        if (!expect('('))
            return false;
        for (int i = 0; i < count; ++i) {
            if ((i > 0 && !expect(',')) || !number(values[i]))
                return false;
        }
        if (m_lexer.peek().is(','))
            m_lexer.next();
        return expect(')');
    }

    // "[" item, item, … "]" (a trailing comma allowed), or None.
    template <class Item>
    bool list(Item&& item)
    {
        // None leaves the caller's vector empty, because integers, vectors and strings clear it
        // before calling list.
        if (m_lexer.peek().isWord("None")) {
            m_lexer.next();
            return true;
        }
        if (!expect('['))
            return false;
        while (!m_lexer.peek().is(']')) {
            // item must consume a token or fail, or this loop would not end. At the end of the
            // text it fails on the end token.
            if (!item() || !poll())
                return false;
            if (m_lexer.peek().is(','))
                m_lexer.next();
            else if (!m_lexer.peek().is(']'))
                return failWith();
        }
        m_lexer.next();
        return true;
    }

    bool integers(std::vector<std::int64_t>& out)
    {
        out.clear();
        return list([&] {
            const Token token = m_lexer.next();
            const auto value = token.type == TokenType::number ? NumberText::toInteger<std::int64_t>(token.text) : std::nullopt;
            if (!value)
                return failWith();
            out.push_back(*value);
            return true;
        });
    }

    bool vectors(std::vector<float>& out)
    {
        out.clear();
        return list([&] {
            double v[3];
            if (!tuple(v, 3))
                return false;
            out.insert(out.end(), {float(v[0]), float(v[1]), float(v[2])});
            return true;
        });
    }

    bool strings(std::vector<std::string>& out)
    {
        out.clear();
        return list([&] {
            const Token token = m_lexer.next();
            if (token.type != TokenType::string)
                return failWith();
            out.emplace_back(token.text);
            return true;
        });
    }

    // The value of xformOp:<type>[:suffix] as a matrix; ops of other types are skipped.
    bool op(std::string_view name, PrimState& state)
    {
        // Drops the eight characters of xformOp: and then anything from the next colon on, so
        // xformOp:translate:pivot gives translate. With no further colon, find returns npos and
        // the whole rest is kept.
        std::string_view type = name.substr(8);
        type = type.substr(0, type.find(':'));
        SceneMatrix matrix;
        double v[4];
        if (type == "translate" || type == "scale") {
            if (!tuple(v, 3))
                return false;
            matrix = type == "translate"
                         ? SceneMatrix::translation({v[0], v[1], v[2]})
                         : SceneMatrix::fromTranslationRotationScale({0, 0, 0}, {}, {v[0], v[1], v[2]});
        } else if (type == "rotateX" || type == "rotateY" || type == "rotateZ") {
            if (!number(v[0]))
                return false;
            matrix = rotation(axisRotation(type.back(), v[0]));
        } else if (type.size() == 9 && type.substr(0, 6) == "rotate") {
            // Nine characters are rotate plus three axis letters. An order that repeats an axis,
            // such as XXY, has its value skipped and is not recorded.
            const std::string_view axes = type.substr(6);
            if (axes != "XYZ" && axes != "XZY" && axes != "YXZ" && axes != "YZX" && axes != "ZXY" && axes != "ZYX")
                return skipValue();
            if (!tuple(v, 3))
                return false;
            // The first axis turns first: R = R(third) × R(second) × R(first).
            const SceneQuaternion q = axisRotation(axes[2], v[2]) * axisRotation(axes[1], v[1]) * axisRotation(axes[0], v[0]);
            matrix = rotation(q);
        } else if (type == "orient") {
            if (!tuple(v, 4)) // real part first
                return false;
            // The quaternion is brought to unit length and its real part moved from first to last:
            // (2, 0, 0, 0) becomes (0, 0, 0, 1). A zero or non-finite length cannot be normalised,
            // so matrix keeps its initial value.
            const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
            if (length > 0 && std::isfinite(length))
                matrix = rotation({float(v[1] / length), float(v[2] / length), float(v[3] / length), float(v[0] / length)});
        } else if (type == "transform") {
            // Rows of a row-vector matrix are the columns of ours: the 16 numbers in order.
            if (!expect('('))
                return false;
            for (int row = 0; row < 4; ++row) {
                if ((row > 0 && !expect(',')) || !tuple(v, 4))
                    return false;
                for (int column = 0; column < 4; ++column)
                    matrix.values[std::size_t(row * 4 + column)] = float(v[column]);
            }
            if (m_lexer.peek().is(','))
                m_lexer.next();
            if (!expect(')'))
                return false;
        } else {
            return skipValue();
        }
        // A name declared twice in one body keeps its last value, so ops holds each name once and
        // transform can stop at the first match.
        for (auto& [opName, opMatrix] : state.ops) {
            if (opName == name) {
                opMatrix = matrix;
                return true;
            }
        }
        state.ops.emplace_back(std::string(name), matrix);
        return true;
    }

    bool parseProperty(PrimState& state)
    {
        static constexpr std::string_view modifiers[] = {"custom", "uniform", "varying", "config",
                                                         "prepend", "append", "add", "delete", "reorder"};
        const auto isModifier = [](const Token& token) {
            for (auto word : modifiers)
                if (token.isWord(word))
                    return true;
            return false;
        };
        while (isModifier(m_lexer.peek()))
            m_lexer.next();
        const bool isRelationship = m_lexer.peek().isWord("rel");
        // This word is the type, or rel itself. The type is not compared with the name; for an
        // attribute the name alone chooses how the value is read.
        if (m_lexer.next().type != TokenType::identifier)
            return failWith();
        if (!isRelationship && m_lexer.peek().is('[')) {
            m_lexer.next();
            if (!expect(']'))
                return false;
        }
        if (m_lexer.peek().is('=')) { // a statement without a name: reorder nameChildren = […]
            m_lexer.next();
            return skipValue();
        }
        const Token nameToken = m_lexer.next();
        if (nameToken.type != TokenType::identifier)
            return failWith();
        const std::string_view name = nameToken.text;
        if (m_lexer.peek().is('=')) {
            m_lexer.next();
            bool read = true;
            // The dot test matters for a name like xformOp:translate:pivot.timeSamples: op would
            // cut it down to translate and then fail, expecting a tuple where a dictionary stands.
            if (isRelationship || name.find('.') != std::string_view::npos)
                read = skipValue();
            else if (name == "points")
                read = vectors(state.points);
            else if (name == "faceVertexCounts")
                read = integers(state.faceVertexCounts);
            else if (name == "faceVertexIndices")
                read = integers(state.faceVertexIndices);
            else if (name == "xformOpOrder")
                read = strings(state.opOrder);
            else if (name.substr(0, 8) == "xformOp:")
                read = op(name, state);
            else if (name == "orientation") {
                const Token value = m_lexer.next();
                if (value.type != TokenType::string)
                    return failWith();
                state.leftHanded = value.text == "leftHanded";
            } else
                read = skipValue();
            if (!read)
                return false;
        }
        if (m_lexer.peek().is('('))
            return skipBalanced();
        return true;
    }

    // Multiplies the ops in the order opOrder lists them, left to right. With column vectors the
    // last one listed acts on a point first: for translate by (1, 0, 0) then scale by 2, the point
    // (1, 0, 0) is scaled to (2, 0, 0) and moved to (3, 0, 0). An op that no entry names has no
    // effect, nor has an entry whose op was skipped.
    SceneMatrix transform(const PrimState& state) const
    {
        SceneMatrix result;
        for (std::string_view entry : state.opOrder) {
            if (entry == "!resetXformStack!") {
                result = SceneMatrix::identity();
                continue;
            }
            const bool invert = entry.substr(0, 8) == "!invert!";
            if (invert)
                entry.remove_prefix(8);
            for (const auto& [name, matrix] : state.ops) {
                if (name == entry) {
                    // An op that has no inverse, such as a scale with a zero, counts as identity
                    // under !invert! instead of failing the layer.
                    result = result * (invert ? matrix.inverted().value_or(SceneMatrix::identity()) : matrix);
                    break;
                }
            }
        }
        return result;
    }

    // The mesh's triangles as fans, or false when its faces and indices do not agree.
    bool buildMesh(const PrimState& state, SceneNode& node)
    {
        // A Mesh without points or faces is no failure; its node stays without geometry.
        const std::int64_t pointCount = std::int64_t(state.points.size() / 3);
        if (pointCount == 0 || state.faceVertexCounts.empty())
            return true;
        std::int64_t indexTotal = 0;
        std::int64_t triangles = 0;
        // Each count is bounded before it is added, and the sum must then match the indices
        // exactly: counts 3 and 4 need 7 indices and give 1 + 2 = 3 triangles. Faces of fewer than
        // three corners give none but still use up their indices.
        for (const std::int64_t count : state.faceVertexCounts) {
            if (count < 0 || count > std::int64_t(state.faceVertexIndices.size()))
                return failWith();
            indexTotal += count;
            triangles += count >= 3 ? count - 2 : 0;
        }
        if (indexTotal != std::int64_t(state.faceVertexIndices.size()))
            return failWith();
        // Checked while still 64-bit, because the fan below narrows the indices to 32 bits, where
        // a negative one would turn into a large positive one.
        for (const std::int64_t index : state.faceVertexIndices)
            if (index < 0 || index >= pointCount)
                return failWith();
        // The running total covers the whole layer, so many small meshes reach the limit as one
        // large one does. It is checked before the index buffer is reserved.
        m_triangles += triangles;
        if (m_triangles > m_options.maximumTriangleCount)
            return failWith(ModelIOError::Kind::tooLarge);
        if (triangles == 0)
            return true;
        std::vector<std::uint32_t> indices;
        indices.reserve(std::size_t(triangles) * 3);
        std::size_t start = 0;
        for (const std::int64_t count : state.faceVertexCounts) {
            const auto* face = &state.faceVertexIndices[start];
            // Fans from the face's first corner: indices 5 6 7 8 give 5 6 7 and 5 7 8. For a
            // left-handed mesh the last two corners are swapped, 5 7 6 and 5 8 7, which reverses
            // the winding.
            for (std::int64_t k = 1; k + 1 < count; ++k) {
                const auto a = std::uint32_t(face[0]);
                const auto b = std::uint32_t(face[k]);
                const auto c = std::uint32_t(face[k + 1]);
                if (state.leftHanded)
                    indices.insert(indices.end(), {a, c, b});
                else
                    indices.insert(indices.end(), {a, b, c});
            }
            start += std::size_t(count);
        }
        std::vector<float> points = state.points;
        points.resize(std::size_t(pointCount) * 3);
        node.setGeometry(SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(points)),
                                             GeometryElement::makeTriangles(std::move(indices))));
        return true;
    }

    // specifier [type] "name" [(metadata)] { body }; nodes only for defined prims.
    bool parsePrim(SceneNode* parent, int depth, bool parentDefined)
    {
        const Token specifier = m_lexer.next();
        if (!specifier.isWord("def") && !specifier.isWord("over") && !specifier.isWord("class"))
            return failWith();
        // Views the layer's text, not the token, so it is still valid for the test at the end of
        // the method. It stays empty for a prim without a type.
        std::string_view type;
        if (m_lexer.peek().type == TokenType::identifier)
            type = m_lexer.next().text;
        const Token name = m_lexer.next();
        if (name.type != TokenType::string)
            return failWith();
        if (m_lexer.peek().is('(') && !skipBalanced())
            return false;
        if (!expect('{'))
            return false;
        // Prims nest by recursion, so this bound also limits the call stack. Prims at the top of
        // the layer are at depth 1.
        if (depth > UsdaReader::maximumPrimDepth)
            return failWith();
        // Once false it stays false for the whole subtree. That keeps parent from being used when
        // it is null, which is what an over, a class or a Material passes down as node.get().
        const bool defined = parentDefined && specifier.isWord("def") && !isNonGeometricType(type);
        std::shared_ptr<SceneNode> node;
        if (defined) {
            node = SceneNode::make();
            node->setName(QString::fromUtf8(name.text.data(), qsizetype(name.text.size())));
            parent->addChild(node);
        }
        PrimState state;
        while (true) {
            const Token& token = m_lexer.peek();
            if (token.type == TokenType::end || token.type == TokenType::invalid)
                return failWith();
            if (token.is('}')) {
                m_lexer.next();
                break;
            }
            if (token.is(';')) {
                m_lexer.next();
                continue;
            }
            bool parsed;
            if (token.isWord("def") || token.isWord("over") || token.isWord("class")) {
                parsed = parsePrim(node.get(), depth + 1, defined);
            } else if (token.isWord("variantSet")) {
                m_lexer.next();
                // Variants are skipped whole, so nothing inside them reaches the scene. Of these
                // steps only expect and skipBalanced set m_failure; a missing name or opening
                // brace does not, hence the fallback.
                parsed = m_lexer.next().type == TokenType::string && expect('=') && m_lexer.peek().is('{') && skipBalanced();
                if (!parsed && !m_failure)
                    failWith();
            } else {
                parsed = parseProperty(state);
            }
            if (!parsed)
                return false;
            if (m_options.cancellation.isCancelled())
                return failWith(ModelIOError::Kind::cancelled);
        }
        if (!node)
            return true;
        // Transform and mesh wait for the closing brace, because the body may give its properties
        // in any order, such as faceVertexIndices before points or xformOpOrder before its ops.
        node->setTransform(transform(state));
        return type != "Mesh" || buildMesh(state, *node);
    }

    Lexer m_lexer;
    const ModelImporter::Options& m_options;
    std::optional<ModelIOError::Kind> m_failure;
    std::int64_t m_triangles = 0;
    std::uint64_t m_polls = 0;
};

} // namespace

Result<ModelAsset, ModelIOError> UsdaReader::readLayer(std::span<const std::byte> bytes, const QString& path,
                                                       const ModelImporter::Options& options)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Tested ahead of the text signature so that a binary layer gets its own error kind instead of
    // unreadable. Empty input fails the second test.
    if (text.substr(0, 8) == "PXR-USDC")
        return fail(ModelIOError{ModelIOError::Kind::binaryLayer, path, {}});
    if (text.substr(0, 5) != "#usda")
        return fail(ModelIOError{ModelIOError::Kind::unreadable, path, {}});
    if (options.cancellation.isCancelled())
        return fail(ModelIOError{ModelIOError::Kind::cancelled, path, {}});
    ModelAsset asset;
    asset.root = SceneNode::make();
    Parser parser(text, options);
    if (const auto failure = parser.parse(*asset.root))
        return fail(ModelIOError{*failure, path, {}});
    asset.triangleCount = 0;
    // Summed from the geometry on the nodes; the parser's own total only serves the limit.
    asset.root->forEachDescendant([&](const SceneNode& node, int) {
        if (node.geometry())
            for (const auto& element : node.geometry()->elements())
                asset.triangleCount += element.primitiveCount;
        return true;
    });
    return asset;
}
