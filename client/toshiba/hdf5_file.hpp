#pragma once
// HDF5 problem files of the SQBM+ service, written through a small owner of
// HDF5 C handles.
//
// A matrix is a group holding the dataset "data" (32-bit native floats) with a
// scalar UTF-8 string attribute "format": "dense" for an n x m block in
// row-major order, "csr" for compressed sparse rows, which adds "indptr"
// (rows + 1 offsets) and "indices" (the column of each value), both 32-bit
// unsigned. Files are made in the temporary directory under a fresh unique name
// (created exclusively, readable by the owner only), read back whole and
// removed.
//
// What must not go here: <hdf5.h>; handles are held as plain 64-bit ids.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/poly.hpp"
#include "matrix/matrix.hpp"

namespace libtarro::client::toshiba2 {

/// Failures of the HDF5 library, by the kind of object that failed; the
/// message names the object and carries the library's description.
class Hdf5Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class FileException : public Hdf5Exception {
public:
    using Hdf5Exception::Hdf5Exception;
};
class GroupException : public Hdf5Exception {
public:
    using Hdf5Exception::Hdf5Exception;
};
class DataSetException : public Hdf5Exception {
public:
    using Hdf5Exception::Hdf5Exception;
};
class AttributeException : public Hdf5Exception {
public:
    using Hdf5Exception::Hdf5Exception;
};

/// A dense row-major float matrix.
struct DenseMatrix {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<float> data;

    DenseMatrix() = default;
    DenseMatrix(std::size_t rows, std::size_t columns)
        : rows(rows), columns(columns), data(rows * columns, 0.0f) {}
    float& operator()(std::size_t i, std::size_t j) { return data[i * columns + j]; }
    float operator()(std::size_t i, std::size_t j) const { return data[i * columns + j]; }
};

/// A float matrix in compressed sparse row form, values sorted by row and then
/// column.
struct CsrMatrix {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<float> data;
    std::vector<std::uint32_t> indices;
    /// rows + 1 offsets into data and indices.
    std::vector<std::uint32_t> indptr;
};

/// Collects (row, column, value) entries in any order and builds the sorted
/// CSR matrix; an entry set twice keeps its last value.
class CsrBuilder {
public:
    CsrBuilder(std::size_t rows, std::size_t columns) : rows_(rows), columns_(columns) {}
    /// Throws std::out_of_range "bad index" outside the shape.
    void Set(std::size_t row, std::size_t column, float value);
    CsrMatrix Build() &&;

private:
    struct Entry {
        std::size_t row;
        std::size_t column;
        float value;
    };
    std::size_t rows_;
    std::size_t columns_;
    std::vector<Entry> entries_;
};

/// An open HDF5 file; closed on destruction.
class Hdf5File {
public:
    /// Creates a new file with a unique name in the temporary directory.
    /// Throws FileException.
    static Hdf5File CreateTemporary();

    Hdf5File(Hdf5File&& other) noexcept;
    Hdf5File& operator=(Hdf5File&&) = delete;
    Hdf5File(Hdf5File const&) = delete;
    ~Hdf5File();

    std::string const& path() const noexcept { return path_; }
    std::int64_t id() const noexcept { return id_; }
    /// Flushes with global scope; throws FileException "Unable to flush file
    /// <name>: <description>".
    void Flush();
    /// Removes the file from the disk unless `Keep` was called; the handle
    /// stays open until destruction.
    void Keep() noexcept { remove_ = false; }

private:
    Hdf5File(std::int64_t id, std::string path) : id_(id), path_(std::move(path)) {}
    std::int64_t id_ = -1;
    std::string path_;
    bool remove_ = true;
};

/// Writes `matrix` as group + "/data" with "format" "dense"; creates the group
/// with its missing parents (an existing group fails).
void WriteDenseMatrix(Hdf5File& file, DenseMatrix const& matrix, std::string const& group);
/// Writes `matrix` as group + "/data", "/indptr", "/indices" with "format"
/// "csr"; creates the group with its missing parents.
void WriteCsrMatrix(Hdf5File& file, CsrMatrix const& matrix, std::string const& group);
/// Writes a float vector as group + "/data" with "format" "dense".
void WriteDenseVector(Hdf5File& file, std::vector<float> const& vector, std::string const& group);

/// Replaces `body` with the bytes of the file at `path` (nothing when it cannot
/// be opened) and removes the file (no error when it does not exist).
void ReadAndRemoveFile(std::string& body, std::string const& path);

/// The request file of a quadratic Binary polynomial under "/qubo": dense when
/// more than half of the n(n+1)/2 upper-triangle cells hold a term (the
/// constant term counted), else CSR; the constant is not in the file. A term of
/// three or more variables throws std::invalid_argument "argument poly must be
/// quadratic equation".
std::string ToHdf5(Poly<Binary, double> const& poly);
std::string ToHdf5(Poly<Binary, int> const& poly);
/// The request file of a QUBO matrix, always dense.
std::string ToHdf5(QuboMatrix<double> const& matrix);
std::string ToHdf5(QuboMatrix<int> const& matrix);

/// Whether m terms over n variables take the dense form (m / (n(n+1)/2) >
/// 0.5, divided in single precision).
bool IsDense(std::size_t terms, std::size_t n);

/// The upper triangle of a QUBO matrix as a dense float square of `size`
/// (at least the matrix's), zeros elsewhere, each cell times `scale`.
template <class T>
DenseMatrix ToDenseMatrix(QuboMatrix<T> const& matrix, std::size_t size, float scale);

}  // namespace libtarro::client::toshiba2
