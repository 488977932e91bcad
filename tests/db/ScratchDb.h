#pragma once
// A throwaway embedded database for the dataset layer's tests: a fresh file in a temporary
// directory, created with a chosen default character set, and a second, independent
// attachment to look at it the way another user of the database would.

#include "DataAccess.h"

#include <QTemporaryDir>

#include <memory>

/// A fresh database file that disappears with the object.
class ScratchDb {
public:
    /// Creates the file with the given default character set ("WIN1252" or "NONE").
    explicit ScratchDb(const QString &charset = QStringLiteral("WIN1252"));
    ~ScratchDb();

    QString location() const { return m_location; }
    QString directory() const { return m_dir.path(); }

    /// Runs one statement in a transaction of its own, committed.
    void exec(const QString &sql);
    /// Every row of a query, read in a fresh transaction of the observer's attachment.
    QList<QVariantList> rows(const QString &sql);
    /// First column of the first row; null when there is none.
    QVariant scalar(const QString &sql);

    /// Creates an empty database file at a location (used to make a missing one appear).
    static void createFile(const QString &location, const QString &charset);

private:
    QTemporaryDir m_dir;
    QString m_location;
    std::unique_ptr<db::Connection> m_observer;
    std::unique_ptr<db::Transaction> m_transaction;
};
