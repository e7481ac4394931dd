#include "commands/user_commands.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "application_db/settings_store.h"
#include "application_db/user_store.h"
#include "base/excerpt.h"
#include "commands/command_task.h"
#include "commands/file_command_support.h"
#include "commands/login_gate.h"
#include "messages/switch_records.h"
#include "model/users/password_hash.h"
#include "model/users/user_name.h"
#include "platform/log/log.h"

namespace tabulon::commands {
namespace {

using messages::User;
using messages::UserRole;

using Users = std::vector<User>;

Users::iterator find_user(Users& users, std::string_view username) {
  return std::find_if(users.begin(), users.end(), [&](const User& u) { return u.username == username; });
}

bool is_administrator(const std::optional<User>& user) { return user.has_value() && user->role == UserRole::Admin; }

// Whether an administrator other than `username` is in the list.
bool other_administrator_exists(const Users& users, std::string_view username) {
  return std::any_of(users.begin(), users.end(),
                     [&](const User& u) { return u.username != username && u.role == UserRole::Admin; });
}

base::Expected<void, CommandError> require_user_management(const model::Model& model) {
  if (!model.user_management_enabled) return base::unexpected(CommandError::user_management_disabled());
  return {};
}

messages::EmitResult emit_current_user(const CommandContext& context) {
  return messages::emit_event(context.app, messages::CurrentUserUpdated{context.model->current_user});
}

// The hash that replaces an older version's plain password, made outside the model lock. A failure
// only costs the upgrade: the log-in goes on and the next one tries again.
std::optional<std::string> hash_of_plain_password(std::string_view page_digest) {
  auto hashed = model::hash_password(page_digest);
  if (!hashed) {
    log::warn(kUsersTarget, "could not hash a stored plain password", {{"error", hashed.error()}});
    return std::nullopt;
  }
  return std::move(*hashed);
}

void store_password_hash(const model::Model& model, User& entry, std::string hashed) {
  User upgraded{entry.username, std::move(hashed), entry.role};
  auto saved = application_db::save_user(model.db_pool, upgraded);
  if (!saved) {
    log::warn(kUsersTarget, "could not replace a stored plain password by its hash",
              {{"error", saved.error().debug_text()}});
    return;
  }
  entry.password = std::move(upgraded.password);
}

// One log-in attempt between its admission and its answer: what the user's entry held when the
// attempt was made. Its password is a PIN digest, so a waiting attempt holds a few hundred bytes.
struct LoginAttempt {
  AppHandle app;
  std::shared_ptr<ModelState> model;
  LoginGate* gate;  // the gate outlives every attempt it lets in
  std::string username;
  std::string password;
  std::string stored;
};

// Checks the password outside the model lock (the hash is slow on purpose), then takes the lock
// again to apply the outcome to the list as it is now: an entry changed or removed meanwhile is
// not logged in with a check of what it held before.
BodyResult<messages::UserLoginResult, CommandError> finish_log_in(LoginAttempt& attempt) {
  LoginGate& gate = *attempt.gate;
  const model::PasswordCheck check = gate.check(attempt.stored, attempt.password);
  std::optional<std::string> rehashed;
  if (check == model::PasswordCheck::MatchNeedsRehash) rehashed = hash_of_plain_password(attempt.password);

  const auto m = attempt.model->lock();
  const auto end_attempt = [&](bool succeeded) { gate.ended(attempt.username, succeeded); };
  if (auto enabled = require_user_management(*m); !enabled) {
    end_attempt(false);
    return base::unexpected(std::move(enabled).error());
  }
  const auto entry = find_user(m->users, attempt.username);
  if (entry == m->users.end()) {
    end_attempt(false);
    gate.unknown_user(attempt.username);
    return messages::UserLoginResult::UserNotFound;
  }
  if (check == model::PasswordCheck::Mismatch || entry->password != attempt.stored) {
    end_attempt(false);
    log::warn(kUsersTarget, "log-in failed: wrong password", {{"user", base::excerpt(attempt.username)}});
    return messages::UserLoginResult::PasswordIncorrect;
  }
  end_attempt(true);
  if (rehashed) store_password_hash(*m, *entry, std::move(*rehashed));

  m->current_user = *entry;
  if (auto emitted = messages::emit_event(attempt.app, messages::CurrentUserUpdated{m->current_user}); !emitted) {
    return base::unexpected(CommandError::framework(emitted.error()));
  }
  return messages::UserLoginResult::Success;
}

// What becomes of an attempt that waits: answered from the gate when its time comes, or refused at
// once when a newer attempt for the same user takes its place.
LoginGate::WaitingAttempt waiting_attempt(std::shared_ptr<LoginAttempt> attempt, Responder taken) {
  auto responder = std::make_shared<Responder>(std::move(taken));
  LoginGate* gate = attempt->gate;
  return {
      [attempt, responder] {
        try {
          detail::answer<messages::UserLoginResult, CommandError>(*responder, finish_log_in(*attempt));
        } catch (const std::exception& e) {
          responder->reject(detail::text_json(std::string("command user_authenticate failed: ") + e.what()));
        }
      },
      [attempt, responder, gate] {
        responder->reject(detail::error_json(CommandError::invalid_argument(
            "too many log-in attempts for this user are waiting; try again in a minute")));
        gate->answered_unchecked(attempt->username);
      },
  };
}

// The tests add_user makes before it hashes the password, and again after, under the lock.
base::Expected<void, CommandError> may_add_user(const model::Model& model, std::string_view username, UserRole role) {
  if (auto enabled = require_user_management(model); !enabled) return enabled;
  if (!model.users.empty() && !is_administrator(model.current_user)) {
    return base::unexpected(CommandError::insufficient_role());
  }
  const auto existing =
      std::find_if(model.users.begin(), model.users.end(), [&](const User& u) { return u.username == username; });
  if (existing != model.users.end() && existing->role == UserRole::Admin && role != UserRole::Admin &&
      !other_administrator_exists(model.users, username)) {
    return base::unexpected(CommandError::invalid_argument("username indicates last admin user"));
  }
  return {};
}

// A new user's name is one the list, the log-in page and the records can show; its password is
// what the pages send, a PIN digest, the only text a log-in ever checks.
base::Expected<void, CommandError> check_new_user(std::string_view username, std::string_view password) {
  switch (model::username_fault(username)) {
    case model::UsernameFault::None: break;
    case model::UsernameFault::TooLong:
      return base::unexpected(CommandError::invalid_argument("username is longer than 64 characters"));
    case model::UsernameFault::ControlCharacter:
      return base::unexpected(CommandError::invalid_argument("username holds a control character"));
  }
  if (!model::is_pin_digest(password)) {
    return base::unexpected(CommandError::invalid_argument("password is not a PIN digest of 64 hexadecimal digits"));
  }
  return {};
}

// A user to add whose password waits for its hash.
struct NewUser {
  AppHandle app;
  std::shared_ptr<ModelState> model;
  LoginGate* gate;  // the gate outlives every hash it runs
  User user;        // its password the digest until hashed
};

// Hashes the password, then adds the user under the lock, the permission tested again: the list,
// the switch or the current user may have changed since the call.
base::Expected<void, CommandError> finish_add_user(NewUser& adding) {
  auto hashed = adding.gate->hash(adding.user.password);
  if (!hashed) return base::unexpected(CommandError::io(FileIoError::custom("Other", std::move(hashed).error())));
  User added{std::move(adding.user.username), std::move(*hashed), adding.user.role};

  const auto locked = adding.model->lock();
  model::Model& model = *locked;
  if (auto allowed = may_add_user(model, added.username, added.role); !allowed) return allowed;
  // The row first: a user is never dropped from the list for a write that failed.
  if (auto saved = application_db::save_user(model.db_pool, added); !saved) {
    return base::unexpected(CommandError::database(std::move(saved).error()));
  }
  if (const auto existing = find_user(model.users, added.username); existing != model.users.end()) {
    model.users.erase(existing);
  }
  model.users.push_back(added);

  // The logged-in copy follows its entry, so a changed role takes effect at once; the pages hear
  // of it only when the role changed, since that is all the event shows besides the name.
  bool role_changed = false;
  if (model.current_user && model.current_user->username == added.username) {
    role_changed = model.current_user->role != added.role;
    model.current_user = added;
  }
  if (auto emitted = messages::emit_users_list_updated(adding.app, model.users); !emitted) {
    return base::unexpected(CommandError::framework(emitted.error()));
  }
  if (role_changed) {
    if (auto emitted = messages::emit_event(adding.app, messages::CurrentUserUpdated{model.current_user}); !emitted) {
      return base::unexpected(CommandError::framework(emitted.error()));
    }
  }
  return {};
}

std::shared_ptr<LoginGate> managed_gate(const CommandContext& context) {
  return context.app.state ? context.app.state->try_get<LoginGate>() : nullptr;
}

}  // namespace

BodyResult<messages::UserLoginResult, CommandError> user_authenticate(CommandContext& context, std::string username,
                                                                      std::string password) {
  auto model_state = managed_model(context);
  if (!model_state) return base::unexpected(std::move(model_state).error());
  const std::shared_ptr<LoginGate> gate = managed_gate(context);
  if (!gate) return base::unexpected(CommandError::framework(FrameworkError{"StateNotManaged", "log-in gate"}));

  auto attempt = std::make_shared<LoginAttempt>(
      LoginAttempt{context.app, *model_state, gate.get(), std::move(username), std::move(password), {}});
  {
    const auto m = attempt->model->lock();
    if (auto enabled = require_user_management(*m); !enabled) return base::unexpected(std::move(enabled).error());
    const auto entry = find_user(m->users, attempt->username);
    if (entry == m->users.end()) {
      gate->unknown_user(attempt->username);
      return messages::UserLoginResult::UserNotFound;
    }
    attempt->stored = entry->password;
  }
  // No stored password can be anything but a digest's hash (or an older version's digest): any
  // other text is answered without a check, and so without a wait.
  if (!model::is_pin_digest(attempt->password)) {
    gate->answered_unchecked(attempt->username);
    return messages::UserLoginResult::PasswordIncorrect;
  }

  const bool check_now = gate->enter(attempt->username, [&] { return waiting_attempt(attempt, take_answer(context)); });
  if (check_now) return finish_log_in(*attempt);
  return messages::UserLoginResult::PasswordIncorrect;  // never sent: the answer was taken
}

BodyResult<Unit, CommandError> user_logout(CommandContext& context) {
  model::Model& model = *context.model;
  if (auto enabled = require_user_management(model); !enabled) return base::unexpected(std::move(enabled).error());
  model.current_user.reset();
  if (auto emitted = emit_current_user(context); !emitted) {
    return base::unexpected(CommandError::framework(emitted.error()));
  }
  return {};
}

BodyResult<Unit, NeverFails> set_enable_user_management(CommandContext& context, bool enabled) {
  model::Model& model = *context.model;
  // With users in the list, only an administrator may touch the switch; with none, anyone may
  // (so that it can be turned off before the first user exists).
  if (model.user_management_enabled && !model.users.empty() && !is_administrator(model.current_user)) return {};

  if (auto saved = application_db::save_feature(model.db_pool, application_db::Feature::UserManagement, enabled);
      !saved) {
    // The pages are not told of a switch that was not stored, so the back end keeps enforcing what
    // they show.
    log::warn(kUsersTarget, "could not store the user-management switch", {{"error", saved.error().debug_text()}});
    return {};
  }
  model.user_management_enabled = enabled;
  model.current_user.reset();
  if (!messages::emit_enable_user_management(context.app, model.user_management_enabled)) return {};
  (void)emit_current_user(context);
  return {};
}

BodyResult<Unit, CommandError> add_user(CommandContext& context, std::string username, std::string password,
                                        messages::UserRole role) {
  auto model_state = managed_model(context);
  if (!model_state) return base::unexpected(std::move(model_state).error());
  const std::shared_ptr<LoginGate> gate = managed_gate(context);
  if (!gate) return base::unexpected(CommandError::framework(FrameworkError{"StateNotManaged", "log-in gate"}));
  if (auto allowed = may_add_user(*(*model_state)->lock(), username, role); !allowed) {
    return base::unexpected(std::move(allowed).error());
  }
  if (auto fits = check_new_user(username, password); !fits) return base::unexpected(std::move(fits).error());

  // The hash is slow on purpose: made in its turn, with the model unlocked and this worker free.
  const bool queued = gate->hash_in_turn([&]() -> std::function<void()> {
    auto responder = std::make_shared<Responder>(take_answer(context));
    auto adding = std::make_shared<NewUser>(
        NewUser{context.app, *model_state, gate.get(), {std::move(username), std::move(password), role}});
    return [adding, responder] {
      try {
        detail::answer<Unit, CommandError>(*responder, finish_add_user(*adding));
      } catch (const std::exception& e) {
        responder->reject(detail::text_json(std::string("command add_user failed: ") + e.what()));
      }
    };
  });
  if (!queued) {
    return base::unexpected(CommandError::invalid_argument("too many users are being added at once; try again"));
  }
  return {};  // never sent: the answer was taken
}

BodyResult<Unit, CommandError> remove_user(CommandContext& context, std::string username) {
  model::Model& model = *context.model;
  if (auto enabled = require_user_management(model); !enabled) return base::unexpected(std::move(enabled).error());
  if (!is_administrator(model.current_user)) return base::unexpected(CommandError::insufficient_role());
  if (!other_administrator_exists(model.users, username)) {
    return base::unexpected(CommandError::invalid_argument("username indicates last admin user"));
  }
  const auto entry = find_user(model.users, username);
  if (entry == model.users.end()) {
    return base::unexpected(CommandError::invalid_argument("username does not indicate a user that can be removed"));
  }
  // The row first: a user whose row could not be deleted stays in the list and logged in.
  if (auto deleted = application_db::delete_user(model.db_pool, username); !deleted) {
    return base::unexpected(CommandError::database(std::move(deleted).error()));
  }
  model.users.erase(entry);

  if (model.current_user && model.current_user->username == username) {
    model.current_user.reset();
    if (auto emitted = emit_current_user(context); !emitted) {
      return base::unexpected(CommandError::framework(emitted.error()));
    }
  }
  if (auto emitted = messages::emit_users_list_updated(context.app, model.users); !emitted) {
    return base::unexpected(CommandError::framework(emitted.error()));
  }
  return {};
}

}  // namespace tabulon::commands
