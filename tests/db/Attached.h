#pragma once
// A connection and its transaction on a fixture database, for tests of the dataset layer that
// work below the data module.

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
