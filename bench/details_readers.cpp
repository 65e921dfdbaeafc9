// Details readers against the plainest pass over the same bytes:
//  - OBJ details of 256 MiB against counting its lines with memchr;
//  - COLLADA details of 256 MiB against a memmem count of one tag over the whole text;
//  - the ZIP directory listing of a 5,000-entry package against libzip opening and listing it.
#include "Formats/DAEDetailsReader.h"
#include "Formats/OBJDetailsReader.h"
#include "Formats/ZipDirectoryReader.h"

#include <QByteArray>
#include <QBuffer>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstring>

namespace {

// Builds three inputs in memory and times a reader and a baseline over each. The inputs come from
// objText, daeText and zipPackage, whose function-local statics are filled on the first call and
// then shared, so both sides of a pair see identical bytes. The benchmarks fetch their input
// before entering the timed loop, which keeps generation out of the measurement. Results go
// through DoNotOptimize so that the compiler cannot drop the work.
constexpr qsizetype targetSize = 256 * 1024 * 1024 - 4096;

const QByteArray& objText()
{
    static const QByteArray text = [] {
        QByteArray out;
        // The loop may overshoot targetSize by less than one block, and a block is at most 149
        // bytes (81 of vertex data, 22 of group and material, 46 of faces), so 256 spare bytes
        // avoid a reallocation of the whole text.
        out.reserve(targetSize + 256);
        out += "# generated\nmtllib scene.mtl\no Part\n";
        int i = 0;
        while (out.size() < targetSize) {
            out += "v 1.234567 -2.345678 3.456789\nvn 0.000000 0.707107 0.707107\nvt 0.250000 0.750000\n";
            // Runs on every 64th block. Since i is then a multiple of 64, i % 40 yields just five
            // group numbers (24, 8, 32, 16, 0), while i % 7 walks through all seven materials (1
            // to 6, then 0). Names therefore recur throughout the text.
            if (++i % 64 == 0)
                out += "g group" + QByteArray::number(i % 40) + "\nusemtl mat" + QByteArray::number(i % 7) + "\n";
            out += "f 1/1/1 2/2/2 3/3/3\nf 1/1/1 2/2/2 3/3/3 4/4/4\n";
        }
        return out;
    }();
    return text;
}

const QByteArray& daeText()
{
    static const QByteArray text = [] {
        QByteArray out;
        // The spare 4096 bytes cover the last geometry's overshoot and the closing tags. As
        // targetSize is 4096 below 256 MiB, the finished text also stays under that size.
        out.reserve(targetSize + 4096);
        out += R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><contributor><author>bench</author><authoring_tool>generator</authoring_tool></contributor>
    <created>2024-01-01T00:00:00Z</created><unit name="meter" meter="1"/><up_axis>Z_UP</up_axis></asset>
  <library_geometries>
)";
        int i = 0;
        while (out.size() < targetSize) {
            out += "    <geometry id=\"g" + QByteArray::number(i) + "\"><mesh><source id=\"p\"><float_array count=\"30\">";
            // Ten rounds of three numbers give the 30 values announced by the count attribute;
            // change both together.
            for (int k = 0; k < 10; ++k)
                out += "0.125 -1.5 2.25 ";
            out += "</float_array></source><triangles material=\"m\" count=\"1\"><p>0 1 2</p></triangles></mesh></geometry>\n";
            ++i;
        }
        out += "  </library_geometries>\n</COLLADA>\n";
        return out;
    }();
    return text;
}

const QByteArray& zipPackage()
{
    static const QByteArray bytes = [] {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
        // The archive takes over the source and releases it in zip_close. This extra reference
        // keeps the written bytes readable afterwards and is given back by zip_source_free below.
        zip_source_keep(source);
        zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
        // libzip reads this buffer when zip_close writes the archive, not when the entry is added,
        // and the final 0 passed to zip_source_buffer leaves ownership here. The data must
        // therefore outlive the loop. The entry size is 7, without the terminating null.
        static const char data[] = "payload";
        for (int i = 0; i < 5000; ++i) {
            const QByteArray name = "textures/texture_" + QByteArray::number(i) + ".png";
            zip_source_t* entry = zip_source_buffer(archive, data, sizeof data - 1, 0);
            zip_file_add(archive, name.constData(), entry, 0);
        }
        zip_close(archive);
        zip_source_open(source);
        // Seeking to the end makes tell return the archive's size; the source must then be
        // rewound, or the read would start at the end and deliver nothing.
        zip_source_seek(source, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(source);
        zip_source_seek(source, 0, SEEK_SET);
        QByteArray out(size, '\0');
        zip_source_read(source, out.data(), zip_uint64_t(size));
        zip_source_close(source);
        zip_source_free(source);
        return out;
    }();
    return bytes;
}

void OBJDetails_256MiB(benchmark::State& state)
{
    const QByteArray& text = objText();
    for (auto _ : state)
        benchmark::DoNotOptimize(OBJDetailsReader::read(text));
    // Iterations times text size lets the library report bytes per second, comparable with the
    // memchr baseline over the same text.
    state.SetBytesProcessed(state.iterations() * text.size());
}

void OBJ_memchrLineCount_256MiB(benchmark::State& state)
{
    const QByteArray& text = objText();
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = text.constData();
        const char* end = p + text.size();
        // Stepping past each newline guarantees progress. The text ends in a newline, so the last
        // search has length 0, for which memchr returns null and ends the loop.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void DAEDetails_256MiB(benchmark::State& state)
{
    const QByteArray& text = daeText();
    for (auto _ : state)
        benchmark::DoNotOptimize(DAEDetailsReader::read(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

void DAE_memmemCount_256MiB(benchmark::State& state)
{
    const QByteArray& text = daeText();
    // The trailing space restricts the match to opening tags with attributes: neither
    // "</geometry>" nor "<library_geometries>" contains it, so the count equals the number of
    // generated geometries.
    static const char pattern[] = "<geometry ";
    for (auto _ : state) {
        std::size_t count = 0;
        const char* p = text.constData();
        const char* end = p + text.size();
        while (const void* hit = ::memmem(p, std::size_t(end - p), pattern, sizeof pattern - 1)) {
            ++count;
            p = static_cast<const char*>(hit) + sizeof pattern - 1;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

void ZipDirectory_5000Entries(benchmark::State& state)
{
    const QByteArray& bytes = zipPackage();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZipDirectoryReader::entries(bytes));
}

void ZipDirectory_libzipOpenAndList_5000Entries(benchmark::State& state)
{
    const QByteArray& bytes = zipPackage();
    for (auto _ : state) {
        zip_error_t error;
        zip_error_init(&error);
        // Wraps the shared bytes without copying or freeing them (the 0 argument). No extra
        // reference is taken here, unlike in zipPackage, so zip_discard releases the source along
        // with the archive.
        zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        std::size_t total = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t stat;
            zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
            // Uses both name and size, so listing cannot be reduced to counting:
            // "textures/texture_0.png" adds 22 + 7 = 29. The name belongs to the archive and must
            // be read before zip_discard.
            total += std::strlen(stat.name) + stat.size;
        }
        benchmark::DoNotOptimize(total);
        zip_discard(archive);
    }
}

} // namespace

// Reader and baseline are registered in pairs, so they appear next to each other in the report. An
// input is generated only when a benchmark using it runs; filtering for the ZIP pair skips both
// large texts.
BENCHMARK(OBJDetails_256MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(OBJ_memchrLineCount_256MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(DAEDetails_256MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(DAE_memmemCount_256MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(ZipDirectory_5000Entries)->Unit(benchmark::kMicrosecond);
BENCHMARK(ZipDirectory_libzipOpenAndList_5000Entries)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
