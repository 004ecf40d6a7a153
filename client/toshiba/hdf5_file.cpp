#include "client/toshiba/hdf5_file.hpp"

#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <type_traits>

#include "matrix/poly_conversion.hpp"

namespace libtarro::client::toshiba2 {

static_assert(std::is_same_v<hid_t, std::int64_t>, "handles are held as 64-bit ids");

namespace {

/// Silences the library's printing of its error stack for one call and reads
/// the innermost description of a failure.
class ErrorScope {
public:
    ErrorScope() {
        H5Eget_auto2(H5E_DEFAULT, &function_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    ~ErrorScope() { H5Eset_auto2(H5E_DEFAULT, function_, data_); }
    ErrorScope(ErrorScope const&) = delete;
    ErrorScope& operator=(ErrorScope const&) = delete;

    /// ": <description>" of the innermost error, then clears the stack.
    static std::string Describe() {
        std::string text;
        H5Ewalk2(
            H5E_DEFAULT, H5E_WALK_DOWNWARD,
            [](unsigned n, H5E_error2_t const* error, void* out) -> herr_t {
                auto& s = *static_cast<std::string*>(out);
                if (s.empty() && error->desc != nullptr) s = error->desc;
                return 0;
            },
            &text);
        H5Eclear2(H5E_DEFAULT);
        return ": " + (text.empty() ? std::string("Unknown HDF5 error") : text);
    }

private:
    H5E_auto2_t function_ = nullptr;
    void* data_ = nullptr;
};

/// Owner of one HDF5 object handle of any kind.
class Handle {
public:
    Handle() = default;
    explicit Handle(hid_t id) : id_(id) {}
    Handle(Handle&& other) noexcept : id_(other.id_) { other.id_ = -1; }
    Handle(Handle const&) = delete;
    Handle& operator=(Handle const&) = delete;
    ~Handle() {
        if (id_ >= 0) H5Oclose_any(id_);
    }
    hid_t get() const noexcept { return id_; }
    bool ok() const noexcept { return id_ >= 0; }

private:
    static void H5Oclose_any(hid_t id) {
        switch (H5Iget_type(id)) {
            case H5I_GROUP:
                H5Gclose(id);
                break;
            case H5I_DATASET:
                H5Dclose(id);
                break;
            case H5I_ATTR:
                H5Aclose(id);
                break;
            case H5I_DATASPACE:
                H5Sclose(id);
                break;
            case H5I_DATATYPE:
                H5Tclose(id);
                break;
            case H5I_GENPROP_LST:
                H5Pclose(id);
                break;
            default:
                break;
        }
    }
    hid_t id_ = -1;
};

template <class Exception>
Handle Check(hid_t id, std::string const& what) {
    if (id < 0) throw Exception(what + ErrorScope::Describe());
    return Handle(id);
}

template <class Exception>
void CheckStatus(herr_t status, std::string const& what) {
    if (status < 0) throw Exception(what + ErrorScope::Describe());
}

void CreateGroup(Hdf5File& file, std::string const& group) {
    Handle link =
        Check<GroupException>(H5Pcreate(H5P_LINK_CREATE), "Unable to create group " + group);
    CheckStatus<GroupException>(H5Pset_create_intermediate_group(link.get(), 1),
                                "Unable to create group " + group);
    Check<GroupException>(
        H5Gcreate2(file.id(), group.c_str(), link.get(), H5P_DEFAULT, H5P_DEFAULT),
        "Unable to create the group \"" + group + "\"");
}

/// A one- or two-dimensional dataset of `type` written from `data`.
template <class T>
Handle WriteDataset(Hdf5File& file, std::string const& name, hid_t type,
                    std::vector<hsize_t> const& dims, T const* data) {
    Handle space = Check<DataSetException>(
        H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr),
        "Unable to create dataspace of " + name);
    Handle dataset = Check<DataSetException>(H5Dcreate2(file.id(), name.c_str(), type, space.get(),
                                                        H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                                             "Unable to create the dataset \"" + name + "\"");
    hsize_t count = 1;
    for (hsize_t d : dims) count *= d;
    if (count > 0) {
        CheckStatus<DataSetException>(
            H5Dwrite(dataset.get(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data),
            "Error during HDF5 Write of dataset \"" + name + "\"");
    }
    return dataset;
}

/// The scalar variable-length UTF-8 attribute "format" of a dataset.
void WriteFormat(Handle const& dataset, char const* format) {
    Handle type = Check<AttributeException>(H5Tcopy(H5T_C_S1), "Unable to create attribute format");
    CheckStatus<AttributeException>(H5Tset_size(type.get(), H5T_VARIABLE),
                                    "Unable to create attribute format");
    CheckStatus<AttributeException>(H5Tset_cset(type.get(), H5T_CSET_UTF8),
                                    "Unable to create attribute format");
    CheckStatus<AttributeException>(H5Tset_strpad(type.get(), H5T_STR_NULLTERM),
                                    "Unable to create attribute format");
    Handle space =
        Check<AttributeException>(H5Screate(H5S_SCALAR), "Unable to create attribute format");
    Handle attribute = Check<AttributeException>(
        H5Acreate2(dataset.get(), "format", type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
        "Unable to create the attribute \"format\"");
    char const* value = format;
    CheckStatus<AttributeException>(H5Awrite(attribute.get(), type.get(), &value),
                                    "Error during HDF5 Write of attribute \"format\"");
}

template <class C>
std::string PolyToHdf5(Poly<Binary, C> const& poly) {
    std::size_t n = 0;
    for (auto const& [monomial, coef] : poly) {
        if (!monomial.empty()) n = std::max<std::size_t>(n, std::size_t{monomial.back()} + 1);
    }
    n = std::max<std::size_t>(n, 1);
    Hdf5File file = Hdf5File::CreateTemporary();
    if (IsDense(poly.size(), n)) {
        auto [matrix, constant] = convert_to_matrix(poly, n);
        WriteDenseMatrix(file, ToDenseMatrix(matrix, n, 1.0f), "/qubo");
    } else {
        CsrBuilder builder(n, n);
        for (auto const& [monomial, coef] : poly) {
            switch (monomial.size()) {
                case 0:
                    break;
                case 1:
                    builder.Set(monomial[0], monomial[0], static_cast<float>(coef));
                    break;
                case 2:
                    builder.Set(monomial[0], monomial[1], static_cast<float>(coef));
                    break;
                default:
                    throw std::invalid_argument("argument poly must be quadratic equation");
            }
        }
        WriteCsrMatrix(file, std::move(builder).Build(), "/qubo");
    }
    file.Flush();
    std::string body;
    ReadAndRemoveFile(body, file.path());
    file.Keep();
    return body;
}

template <class T>
std::string MatrixToHdf5(QuboMatrix<T> const& matrix) {
    DenseMatrix dense = ToDenseMatrix(matrix, matrix.size(), 1.0f);
    Hdf5File file = Hdf5File::CreateTemporary();
    WriteDenseMatrix(file, dense, "/qubo");
    file.Flush();
    std::string body;
    ReadAndRemoveFile(body, file.path());
    file.Keep();
    return body;
}

}  // namespace

// ---------------------------------------------------------------------------
// Matrices
// ---------------------------------------------------------------------------

void CsrBuilder::Set(std::size_t row, std::size_t column, float value) {
    if (row >= rows_ || column >= columns_) throw std::out_of_range("bad index");
    entries_.push_back({row, column, value});
}

CsrMatrix CsrBuilder::Build() && {
    // Stable, so that of two entries for one cell the later one wins below.
    std::stable_sort(entries_.begin(), entries_.end(), [](Entry const& a, Entry const& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    CsrMatrix m;
    m.rows = rows_;
    m.columns = columns_;
    m.data.reserve(entries_.size());
    m.indices.reserve(entries_.size());
    m.indptr.assign(rows_ + 1, 0);
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        Entry const& e = entries_[k];
        if (k + 1 < entries_.size() && entries_[k + 1].row == e.row &&
            entries_[k + 1].column == e.column) {
            continue;
        }
        m.data.push_back(e.value);
        m.indices.push_back(static_cast<std::uint32_t>(e.column));
        ++m.indptr[e.row + 1];
    }
    for (std::size_t r = 0; r < rows_; ++r) m.indptr[r + 1] += m.indptr[r];
    return m;
}

bool IsDense(std::size_t terms, std::size_t n) {
    std::uint64_t const cells = static_cast<std::uint64_t>(n) * (n + 1) / 2;
    return static_cast<float>(terms) / static_cast<float>(cells) > 0.5f;
}

template <class T>
DenseMatrix ToDenseMatrix(QuboMatrix<T> const& matrix, std::size_t size, float scale) {
    DenseMatrix dense(size, size);
    std::size_t const n = matrix.size();
    T const* cells = matrix.data();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) dense(i, j) = static_cast<float>(*cells++) * scale;
    }
    return dense;
}
template DenseMatrix ToDenseMatrix(QuboMatrix<double> const&, std::size_t, float);
template DenseMatrix ToDenseMatrix(QuboMatrix<int> const&, std::size_t, float);

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

Hdf5File Hdf5File::CreateTemporary() {
    ErrorScope scope;
    std::string path;
    try {
        path = (std::filesystem::temp_directory_path() / "kestrin-sqbm-XXXXXX.h5").string();
    } catch (std::filesystem::filesystem_error const& e) {
        throw FileException(std::string("Unable to create a temporary file: ") + e.what());
    }
    // mkstemps makes the name unique and the file new and private (mode 0600),
    // so that the library's truncation below can only meet our own file.
    int fd = mkstemps(path.data(), 3);
    if (fd < 0) throw FileException("Unable to create file " + path);
    close(fd);
    hid_t id = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    if (id < 0) {
        std::string const message = "Unable to create file " + path + ErrorScope::Describe();
        std::remove(path.c_str());
        throw FileException(message);
    }
    return Hdf5File(id, std::move(path));
}

Hdf5File::Hdf5File(Hdf5File&& other) noexcept
    : id_(other.id_), path_(std::move(other.path_)), remove_(other.remove_) {
    other.id_ = -1;
    other.remove_ = false;
}

Hdf5File::~Hdf5File() {
    if (id_ >= 0) H5Fclose(id_);
    // A file of a failed call is not left behind in the temporary directory.
    if (remove_ && !path_.empty()) std::remove(path_.c_str());
}

void Hdf5File::Flush() {
    ErrorScope scope;
    CheckStatus<FileException>(H5Fflush(id_, H5F_SCOPE_GLOBAL), "Unable to flush file " + path_);
}

void WriteDenseMatrix(Hdf5File& file, DenseMatrix const& matrix, std::string const& group) {
    ErrorScope scope;
    CreateGroup(file, group);
    Handle data =
        WriteDataset(file, group + "/data", H5T_NATIVE_FLOAT,
                     {static_cast<hsize_t>(matrix.rows), static_cast<hsize_t>(matrix.columns)},
                     matrix.data.data());
    WriteFormat(data, "dense");
}

void WriteCsrMatrix(Hdf5File& file, CsrMatrix const& matrix, std::string const& group) {
    ErrorScope scope;
    CreateGroup(file, group);
    Handle data = WriteDataset(file, group + "/data", H5T_NATIVE_FLOAT,
                               {static_cast<hsize_t>(matrix.data.size())}, matrix.data.data());
    WriteDataset(file, group + "/indptr", H5T_NATIVE_UINT,
                 {static_cast<hsize_t>(matrix.indptr.size())}, matrix.indptr.data());
    WriteDataset(file, group + "/indices", H5T_NATIVE_UINT,
                 {static_cast<hsize_t>(matrix.indices.size())}, matrix.indices.data());
    WriteFormat(data, "csr");
}

void WriteDenseVector(Hdf5File& file, std::vector<float> const& vector, std::string const& group) {
    ErrorScope scope;
    CreateGroup(file, group);
    Handle data = WriteDataset(file, group + "/data", H5T_NATIVE_FLOAT,
                               {static_cast<hsize_t>(vector.size())}, vector.data());
    WriteFormat(data, "dense");
}

void ReadAndRemoveFile(std::string& body, std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    body.clear();
    if (in) body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
}

std::string ToHdf5(Poly<Binary, double> const& poly) { return PolyToHdf5(poly); }
std::string ToHdf5(Poly<Binary, int> const& poly) { return PolyToHdf5(poly); }
std::string ToHdf5(QuboMatrix<double> const& matrix) { return MatrixToHdf5(matrix); }
std::string ToHdf5(QuboMatrix<int> const& matrix) { return MatrixToHdf5(matrix); }

}  // namespace libtarro::client::toshiba2
