/*
 * Checks that cancelling a source reaches the tokens it gave out and no others, and that errors
 * tell a cancellation from a failure. The static assertions settle at compile time which types
 * offer cancel(). At run time a token taken before the cancel, one converted from the source and
 * one taken after it must agree.
 */
#include "Concurrency/CancellationError.h"
#include "Concurrency/CancellationToken.h"
#include "Files/FileError.h"
#include "ModelIO/ModelIOError.h"
#include "Persistence/PersistenceError.h"

#include <gtest/gtest.h>

// Work only ever reads a token; nothing that holds one can cancel it.
template <class T>
concept Cancellable = requires(T& holder) { holder.cancel(); };
static_assert(!Cancellable<CancellationToken>);
static_assert(!Cancellable<const CancellationToken>);
// cancel() is callable on a const source, which the test uses to cancel through a const copy.
static_assert(Cancellable<const CancellationSource>);

TEST(Cancellation, SourceCancelsEveryTokenItHandedOutAndOnlyThose)
{
    CancellationSource source;
    const CancellationToken before = source.token();
    // The copy shares its state with the original, so cancelling it must show in source and in
    // tokens taken before the copy existed.
    const CancellationSource sharedSource = source;
    CancellationSource other;
    const CancellationToken converted = source;

    EXPECT_FALSE(before.isCancelled());
    sharedSource.cancel();

    EXPECT_TRUE(source.isCancelled());
    EXPECT_TRUE(before.isCancelled());
    EXPECT_TRUE(converted.isCancelled());
    EXPECT_TRUE(source.token().isCancelled());
    EXPECT_FALSE(other.token().isCancelled());
    EXPECT_FALSE(CancellationToken::none().isCancelled());
    EXPECT_FALSE(CancellationToken().isCancelled());
}

// One alert shows any error: only the kinds that stand for the caller's cancellation say so,
// and every kind has a French text.
TEST(Cancellation, ErrorsSayWhenTheyStandForACancellation)
{
    EXPECT_TRUE(CancellationError().isCancellation());
    EXPECT_FALSE(CancellationError().description().isEmpty());
    const ModelIOError cancelledImport{ModelIOError::Kind::cancelled, {}, {}};
    const ModelIOError unreadableImport{ModelIOError::Kind::unreadable, QStringLiteral("/a/b.obj"), {}};
    const FileError missingFile{FileError::Kind::notFound, QStringLiteral("/a/b.stl"), 0};
    EXPECT_TRUE(cancelledImport.isCancellation());
    // Built with no path and no detail, a cancelled import still reads exactly like the plain
    // cancellation.
    EXPECT_EQ(cancelledImport.description(), CancellationError().description());
    EXPECT_FALSE(unreadableImport.isCancellation());
    EXPECT_FALSE(missingFile.isCancellation());
    EXPECT_FALSE(PersistenceError{}.isCancellation());
}
