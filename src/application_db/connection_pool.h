// The application's connection pool over the one database file. Connections open on demand up to
// the maximum; waiters are served in arrival order; an idle connection is pinged before it is lent
// again; a background reaper closes connections past the idle time-out or the lifetime. Safe to
// use from any thread; each lent connection belongs to its borrower until it is given back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "application_db/sqlite_connection.h"

namespace tabulon::application_db {

struct PoolOptions {
  ConnectionOptions connection;
  std::size_t max_connections = 16;
  std::chrono::milliseconds acquire_timeout{30'000};
  std::chrono::milliseconds idle_timeout{600'000};
  std::chrono::milliseconds max_lifetime{1'800'000};
  // An acquire slower than this is logged at warning level.
  std::chrono::milliseconds slow_acquire{2'000};
};

class ConnectionPool;

// A connection lent by the pool; given back when this goes away.
class PooledConnection {
 public:
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  PooledConnection& operator=(PooledConnection&&) = delete;
  ~PooledConnection();

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> connection)
      : pool_(std::move(pool)), connection_(std::move(connection)) {}

  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<Connection> connection_;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  // A pool with no connection open yet.
  static std::shared_ptr<ConnectionPool> create(PoolOptions options);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;
  ConnectionPool(ConnectionPool&&) = delete;
  ConnectionPool& operator=(ConnectionPool&&) = delete;
  ~ConnectionPool();

  // A connection within the acquire time-out, opening a new one when none is idle and the
  // maximum is not reached; a pool time-out or a failed open is the error.
  base::Expected<PooledConnection, SqliteError> acquire();
  base::Expected<PooledConnection, SqliteError> acquire_until(std::chrono::steady_clock::time_point deadline);

  // Connections currently open, lent or idle.
  std::size_t open_connections() const;

 private:
  friend class PooledConnection;
  struct Idle {
    std::unique_ptr<Connection> connection;
    std::chrono::steady_clock::time_point since;
  };

  explicit ConnectionPool(PoolOptions options) : options_(std::move(options)) {}
  void give_back(std::unique_ptr<Connection> connection);
  bool expired(const Connection& connection, std::chrono::steady_clock::time_point now) const;
  void reap(std::stop_token stop);
  void log(DbLogLevel level, std::string_view message) const;

  const PoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<Idle> idle_;          // most recently given back last
  std::deque<std::uint64_t> queue_;  // tickets of waiting acquirers, in arrival order
  std::uint64_t next_ticket_ = 0;
  std::size_t open_ = 0;
  std::jthread reaper_;
};

// The handle every reader and writer takes; copies share the pool.
using DbPool = std::shared_ptr<ConnectionPool>;

}  // namespace tabulon::application_db
