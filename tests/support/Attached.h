#pragma once
// The connection fixture of the tests that work below the data module: a connection and its
// transaction on a fixture database, and a fresh database together with them. Header only: the
// tests that use it link the database layer.

#include "DataAccess.h"
#include "TestDatabase.h"

#include <memory>

/// A connection (not opened yet) to the database with the fixture's credentials, and a
/// transaction that is its default one. Declared in this order, the transaction goes first.
struct Attached {
    std::unique_ptr<db::Connection> connection;
    std::unique_ptr<db::Transaction> transaction;

    explicit Attached(const TestDatabase &database)
        : connection(std::make_unique<db::Connection>())
    {
        connection->setDatabaseName(database.location());
        connection->setCredentials(database.user(), database.password());
        transaction = std::make_unique<db::Transaction>(connection.get());
        connection->setDefaultTransaction(transaction.get());
    }
    ~Attached() { transaction.reset(); }
};

/// A fresh database (no settings files unless asked for) and the program's side of it, for one
/// test: the database is made first and removed last, after the transaction and the connection.
struct AttachedDatabase {
    TestDatabase database;
    Attached program;

    explicit AttachedDatabase(const TestDatabaseOptions &options = withoutSettings())
        : database(options), program(database)
    {
    }

    /// The options of a database that the program's settings never point at.
    static TestDatabaseOptions withoutSettings()
    {
        TestDatabaseOptions options;
        options.writeSettings = false;
        return options;
    }
};
