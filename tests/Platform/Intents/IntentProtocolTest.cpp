/*
 * Sends intent requests and replies through their own encoders and back, then feeds the decoders
 * hand-written JSON to fix what they refuse. A decoded request comes with an error kind, so each
 * refusal is checked for its reason; a decoded reply is just present or absent. The hand-written
 * requests spell out the keys on the wire, so renaming a key in encoder and decoder together still
 * shows here.
 */
#include "Intents/IntentReply.h"
#include "Intents/IntentRequest.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(IntentRequest, ComesBackFromItsOwnEncodingWithTypedParameters)
{
    IntentRequest request;
    request.intent = QStringLiteral("print");
    // The text carries accents, quotes and a line break so that escaping is put to work; without
    // the break, the newline check at the end would prove nothing.
    request.parameters = {{QStringLiteral("target"), QStringLiteral("Pièce « 2 »\n\"x\"")},
                          {QStringLiteral("qualityRating"), qint64(-4)},
                          {QStringLiteral("flag"), true}};
    const IntentRequest::Decoded decoded = IntentRequest::decode(request.encode());
    ASSERT_TRUE(decoded.request.has_value());
    EXPECT_EQ(*decoded.request, request);
    EXPECT_EQ(decoded.request->text(QStringLiteral("target")), request.parameters.value(QStringLiteral("target")).toString());
    EXPECT_EQ(decoded.request->integer(QStringLiteral("qualityRating")), -4);
    EXPECT_EQ(decoded.request->boolean(QStringLiteral("flag")), true);
    // A parameter read as another type is absent, never converted.
    EXPECT_FALSE(decoded.request->integer(QStringLiteral("target")).has_value());
    EXPECT_FALSE(decoded.request->text(QStringLiteral("qualityRating")).has_value());
    EXPECT_FALSE(request.encode().contains('\n'));
}

TEST(IntentRequest, RefusesAnythingButAWholeWellTypedRequestWithinItsLimits)
{
    using E = IntentRequest::DecodeError;
    const QByteArray longText(IntentRequest::maximumTextLength + 1, 'a');
    QByteArray manyParameters = "{\"ovrane-intent\":1,\"intent\":\"x\",\"parameters\":{";
    // The loop runs up to and including the limit, so it makes one parameter too many: a limit of
    // 3 would give p0 to p3. The comma goes before each parameter but the first.
    for (int i = 0; i <= IntentRequest::maximumParameterCount; ++i)
        manyParameters += (i ? "," : "") + QByteArray("\"p") + QByteArray::number(i) + "\":1";
    manyParameters += "}}";
    // The kind depends on how far the bytes get. What is not a whole JSON object with the marker
    // key is no intent; a numeric version other than 1 is unsupported; anything wrong after that,
    // a version given as text included, is malformed. Numbers must be whole and fit the integer
    // type, so 1.5 and 1e300 are both refused.
    const std::pair<QByteArray, E> cases[] = {
        {"", E::notAnIntent},
        {"{\"urls\":[],\"objects\":[]}", E::notAnIntent},
        {"[1]", E::notAnIntent},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{}", E::notAnIntent}, // truncated
        {"{\"ovrane-intent\":2,\"intent\":\"search\",\"parameters\":{}}", E::unsupportedVersion},
        {"{\"ovrane-intent\":\"1\",\"intent\":\"search\",\"parameters\":{}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"\",\"parameters\":{}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":7,\"parameters\":{}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":[]}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{},\"more\":1}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{\"q\":[1]}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{\"q\":null}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{\"q\":1.5}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{\"q\":1e300}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{\"q\":\"a\\u0000b\"}}", E::malformed},
        {"{\"ovrane-intent\":1,\"intent\":\"search\",\"parameters\":{\"q\":\"" + longText + "\"}}", E::malformed},
        {manyParameters, E::malformed},
        {QByteArray(IntentRequest::maximumEncodedSize + 1, ' '), E::notAnIntent},
    };
    for (const auto& [bytes, error] : cases) {
        const IntentRequest::Decoded decoded = IntentRequest::decode(bytes);
        // The label is cut to 120 bytes because some cases are as long as the limits.
        EXPECT_FALSE(decoded.request.has_value()) << bytes.left(120).constData();
        EXPECT_EQ(decoded.error, error) << bytes.left(120).constData();
    }
}

TEST(IntentReply, ComesBackFromItsOwnEncodingAndRefusesOtherLines)
{
    IntentReply reply = IntentReply::failure(IntentReply::Status::ambiguous, QStringLiteral("Plusieurs objets correspondent à « vis » :"));
    reply.candidates = QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("A")}}};
    const auto decoded = IntentReply::decode(reply.encode());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->status, reply.status);
    EXPECT_EQ(decoded->message, reply.message);
    EXPECT_EQ(decoded->candidates, reply.candidates);
    const auto done = IntentReply::decode(IntentReply::done(qint64(3), QStringLiteral("3 objets")).encode());
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->value.toInteger(), 3);
    // A reply needs the known version, a known status and, when it has a message, one that is
    // text; a version alone is not enough.
    for (const char* bytes : {"", "ok", "{\"ovrane-intent\":1}", "{\"ovrane-intent\":1,\"status\":\"maybe\"}",
                              "{\"ovrane-intent\":9,\"status\":\"done\"}", "{\"ovrane-intent\":1,\"status\":\"done\",\"message\":3}"})
        EXPECT_FALSE(IntentReply::decode(bytes).has_value()) << bytes;
}
