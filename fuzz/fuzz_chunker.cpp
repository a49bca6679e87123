// Reads arriving in pieces of any size, with the line going quiet at any moment. Nothing may
// be lost, doubled or reordered, and chunks must have the sizes the receive path relies on.
#include "Chunker.h"
#include "FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

enum class Step : uint8_t { Bytes, Run, Quiet, kMaxValue = Quiet };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    Chunker chunker;
    QByteArray sent;
    QByteArray received;

    // A few dozen chunks show every boundary; more only slows the search down.
    constexpr qsizetype maxSent = 32 * Chunker::kChunkSize;
    while (in.remaining_bytes() > 0 && sent.size() < maxSent) {
        QByteArray piece;
        switch (in.ConsumeEnum<Step>()) {
        case Step::Bytes: {
            const std::string bytes = in.ConsumeRandomLengthString(4 * Chunker::kChunkSize);
            piece = QByteArray(bytes.data(), qsizetype(bytes.size()));
            break;
        }
        case Step::Run: {
            // One byte repeated: lets a short input reach reads far larger than a chunk.
            const auto count = in.ConsumeIntegralInRange<qsizetype>(0, 5 * Chunker::kChunkSize);
            piece = QByteArray(count, char(in.ConsumeIntegral<uint8_t>()));
            break;
        }
        case Step::Quiet: {
            const bool had = chunker.hasPending();
            const QByteArray rest = chunker.takePending();
            FUZZ_CHECK(had == !rest.isEmpty());
            FUZZ_CHECK(rest.size() < Chunker::kChunkSize);
            FUZZ_CHECK(!chunker.hasPending());
            received += rest;
            continue;
        }
        }
        // Whatever was sent and has not come out yet is what the chunker holds.
        const qsizetype pending = sent.size() - received.size();
        FUZZ_CHECK(chunker.hasPending() == (pending > 0));
        sent += piece;
        const QVector<QByteArray> chunks = chunker.feed(piece);
        // Exactly the chunks that became full, in order.
        FUZZ_CHECK(chunks.size() == (pending + piece.size()) / Chunker::kChunkSize);
        for (const QByteArray &chunk : chunks) {
            FUZZ_CHECK(chunk.size() == Chunker::kChunkSize);
            received += chunk;
        }
    }
    received += chunker.takePending();
    FUZZ_CHECK(!chunker.hasPending());
    FUZZ_CHECK(received == sent);
    return 0;
}
