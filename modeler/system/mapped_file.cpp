/*
 * Maps a regular, non-empty file for one pass from front to back; any failure leaves the object
 * empty.
 */
#include "modeler/system/mapped_file.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace modeler {

MappedFile::MappedFile(std::FILE* file) {
#ifndef _WIN32
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return;
    void* data = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fileno(file), 0);
    if (data == MAP_FAILED) return;
    madvise(data, size_t(status.st_size), MADV_SEQUENTIAL);
    // Set only once the mapping stands, so the other methods can test data_ alone.
    data_ = data;
    size_ = size_t(status.st_size);
#else
    (void)file;
#endif
}

void MappedFile::release(size_t begin, size_t end) {
#ifndef _WIN32
    static const size_t kPage = size_t(sysconf(_SC_PAGESIZE));
    // Offsets round inwards: with 4096-byte pages, release(100, 10000) drops [4096, 8192).
    begin = (begin + kPage - 1) / kPage * kPage;
    end = end / kPage * kPage;
    if (data_ && end > begin) (void)madvise(static_cast<char*>(data_) + begin, end - begin, MADV_DONTNEED);
#else
    (void)begin;
    (void)end;
#endif
}

MappedFile::~MappedFile() {
#ifndef _WIN32
    // Views from bytes() end here.
    if (data_) munmap(data_, size_);
#endif
}

}  // namespace modeler
