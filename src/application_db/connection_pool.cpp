/*
 * Lends database connections under one mutex and one condition variable. An acquire queues a
 * ticket, waits until it is at the front, then takes an idle connection or reserves a slot by
 * raising `open_`; pinging and opening happen after the lock is released. Destroying the handle
 * returns the connection, and a background thread trims the idle list. `open_` counts slots,
 * including those whose connection is still being opened, so each path that gives up a slot must
 * lower it and notify.
 */
#include "application_db/connection_pool.h"

#include <algorithm>
#include <string>

namespace tabulon::application_db {

// A moved-from handle holds two null pointers and gives nothing back.
PooledConnection::~PooledConnection() {
  if (pool_ && connection_) pool_->give_back(std::move(connection_));
}

std::shared_ptr<ConnectionPool> ConnectionPool::create(PoolOptions options) {
  std::shared_ptr<ConnectionPool> pool(new ConnectionPool(std::move(options)));
  // The reaper holds no reference, so dropping the last handle ends it.
  ConnectionPool* raw = pool.get();
  pool->reaper_ = std::jthread([raw](std::stop_token stop) { raw->reap(stop); });
  return pool;
}

ConnectionPool::~ConnectionPool() {
  reaper_.request_stop();
  if (reaper_.joinable()) reaper_.join();
}

void ConnectionPool::log(DbLogLevel level, std::string_view message) const {
  if (options_.connection.log) options_.connection.log(level, message);
}

bool ConnectionPool::expired(const Connection& connection, std::chrono::steady_clock::time_point now) const {
  return now - connection.opened_at() >= options_.max_lifetime;
}

base::Expected<PooledConnection, SqliteError> ConnectionPool::acquire() {
  return acquire_until(std::chrono::steady_clock::now() + options_.acquire_timeout);
}

base::Expected<PooledConnection, SqliteError> ConnectionPool::acquire_until(
    std::chrono::steady_clock::time_point deadline) {
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<Connection> reused;
  {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    queue_.push_back(ticket);
    // Only the front ticket may proceed, so a newcomer cannot overtake a waiter. The condition is
    // tested even when the deadline has already passed, so a free connection is still lent then.
    const bool ready = changed_.wait_until(lock, deadline, [&] {
      return queue_.front() == ticket && (!idle_.empty() || open_ < options_.max_connections);
    });
    if (!ready) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
      // The ticket behind this one may now be at the front with a connection ready, and it must
      // wake to notice.
      changed_.notify_all();
      return base::unexpected(SqliteError{0, "pool timed out while waiting for an open connection"});
    }
    queue_.pop_front();
    if (!idle_.empty()) {
      reused = std::move(idle_.back().connection);
      idle_.pop_back();
    } else {
      ++open_;  // the slot is ours; the connection opens outside the lock
    }
    changed_.notify_all();
  }

  const auto now = std::chrono::steady_clock::now();
  // With 16 of 16 slots taken, `open_` stays 16 during the replacement, so no other acquirer can
  // claim a seventeenth.
  if (reused && (expired(*reused, now) || !reused->ping())) reused.reset();  // keeps its slot
  if (!reused) {
    auto opened = Connection::open(options_.connection);
    if (!opened) {
      std::lock_guard lock(mutex_);
      --open_;
      changed_.notify_all();
      return base::unexpected(std::move(opened).error());
    }
    reused = std::move(*opened);
  }

  if (std::chrono::steady_clock::now() - started > options_.slow_acquire) {
    log(DbLogLevel::Warning, "acquired connection, but time to acquire exceeded slow threshold");
  }
  return PooledConnection(shared_from_this(), std::move(reused));
}

void ConnectionPool::give_back(std::unique_ptr<Connection> connection) {
  const auto now = std::chrono::steady_clock::now();
  std::unique_ptr<Connection> closing;
  {
    std::lock_guard lock(mutex_);
    // Lowering `open_` here lets a waiter open a fresh connection in the freed slot.
    if (expired(*connection, now)) {
      closing = std::move(connection);
      --open_;
    } else {
      idle_.push_back(Idle{std::move(connection), now});
    }
    changed_.notify_all();
  }
  // `closing` closes here, outside the lock.
}

std::size_t ConnectionPool::open_connections() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void ConnectionPool::reap(std::stop_token stop) {
  const auto period = std::min(options_.idle_timeout, options_.max_lifetime);
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // The predicate is constantly false, so pool notifications do not cut the wait short; only the
    // period or a stop request ends it. With the default 600 s period, a connection 599 s idle at
    // one pass stays until the next, at about 1199 s.
    changed_.wait_for(lock, stop, period, [] { return false; });
    if (stop.stop_requested()) break;
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Connection>> closing;
    std::erase_if(idle_, [&](Idle& idle) {
      if (now - idle.since < options_.idle_timeout && !expired(*idle.connection, now)) return false;
      closing.push_back(std::move(idle.connection));
      return true;
    });
    open_ -= closing.size();
    if (!closing.empty()) changed_.notify_all();
    lock.unlock();
    closing.clear();
    lock.lock();
  }
  // Idle connections close with the pool.
}

}  // namespace tabulon::application_db
