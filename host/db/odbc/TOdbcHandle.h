// An ODBC handle owned by one object: the environment, a connection or a statement, freed when
// its owner goes (a connection is disconnected first).
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <utility>

template <SQLSMALLINT Type>
class TOdbcHandle {
 public:
  TOdbcHandle() = default;
  explicit TOdbcHandle(SQLHANDLE handle) : FHandle(handle) {}
  ~TOdbcHandle() { Free(); }
  TOdbcHandle(const TOdbcHandle&) = delete;
  TOdbcHandle& operator=(const TOdbcHandle&) = delete;
  TOdbcHandle(TOdbcHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
  TOdbcHandle& operator=(TOdbcHandle&& other) noexcept {
    if (this != &other) {
      Free();
      FHandle = std::exchange(other.FHandle, nullptr);
    }
    return *this;
  }

  SQLHANDLE Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  static constexpr SQLSMALLINT kType = Type;

 private:
  void Free() {
    if (!FHandle) return;
    if constexpr (Type == SQL_HANDLE_DBC) SQLDisconnect(FHandle);
    SQLFreeHandle(Type, FHandle);
    FHandle = nullptr;
  }
  SQLHANDLE FHandle = nullptr;
};

using TOdbcEnvironment = TOdbcHandle<SQL_HANDLE_ENV>;
using TOdbcConnectionHandle = TOdbcHandle<SQL_HANDLE_DBC>;
using TOdbcStatement = TOdbcHandle<SQL_HANDLE_STMT>;
