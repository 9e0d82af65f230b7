// Helpers of the append tests: copies of sample databases named on the real
// screens, a watch on the row loop from inside its event processing, and
// readers of the target afterwards (the data layer, mdb-json, vellamond-cli).
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/numbered_statements.h"
#include "db/connection.h"
#include "db/recordset.h"
#include "screens/append/form2.h"
#include "screens/select_db/form1.h"
#include "screens_test_support.h"
#include "support/append_support.h"
#include "support/json.h"
#include "support/programs.h"

namespace testsupport {

constexpr char kAppendSource[] = "in Vellamond11/7/2013.Form2.PushButton2_Click ";

// What the structural check of vellamond-cli says of a file.
inline ::testing::AssertionResult soundFile(const std::string& file, const std::string& password = {}) {
    std::vector<std::string> arguments = {VELLAMOND_CLI_PATH, "check", file};
    if (!password.empty()) arguments.insert(arguments.end(), {"--password", password});
    const Output out = run(arguments);
    if (out.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "vellamond-cli check " << file << " said:\n" << out.out << out.err;
}

// The rows of a table as mdb-json, an independent reader, prints them.
inline std::vector<json::Value> mdbJsonRows(const std::string& file, const std::string& table) {
    const Output out = run({"mdb-json", file, table});
    EXPECT_EQ(out.status, 0) << "mdb-json " << file << " " << table << ":\n" << out.err;
    return out.status == 0 ? json::parseLines(out.out) : std::vector<json::Value>{};
}

// The rows of a table read back through the data layer, each value as text.
inline std::vector<std::vector<std::string>> tableRows(const std::string& file, const std::string& table,
                                                       const std::string& password = {}) {
    db::Connection connection;
    connection.openFile(file, password, false);
    db::Recordset rs;
    rs.Open("SELECT * FROM `" + table + "`", connection, db::kOpenKeyset, db::kLockOptimistic);
    std::vector<std::vector<std::string>> rows;
    for (; !rs.Eof(); rs.MoveNext()) {
        std::vector<std::string> row;
        for (std::int32_t j = 0; j < rs.Fields().Count(); ++j) row.push_back(db::toText(rs.Fields().Item(j).Value()));
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> column(const std::vector<std::vector<std::string>>& rows, std::size_t j) {
    std::vector<std::string> values;
    for (const auto& row : rows) values.push_back(row.at(j));
    return values;
}

// Runs `action` on each event of one type that reaches `object`.
class OnEvent : public QObject {
public:
    OnEvent(QObject* object, QEvent::Type type, std::function<void()> action)
        : type_(type), action_(std::move(action)) {
        object->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) action_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> action_;
};

// The row loop seen from inside: each pass of event processing (once per row)
// records the bar and the pointer, and runs the action, if any, set for the
// row whose bar value is showing. Runs started inside an action are not
// watched: a timer does not fire again inside its own slot.
class RowWatch : public QObject {
public:
    explicit RowWatch(screens::Form2& form) : form_(form) {
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { pass(); });
        timer_.start();
    }

    void at(double bar, std::function<void()> action) { actions_[bar] = std::move(action); }

    std::vector<double> bars;
    std::vector<int> pointers;

private:
    void pass() {
        const double bar = form_.ProgressBar1->value();
        bars.push_back(bar);
        pointers.push_back(form_.MousePointer());
        auto it = actions_.find(bar);
        if (it == actions_.end()) return;
        auto action = std::move(it->second);
        actions_.erase(it);
        action();
    }

    screens::Form2& form_;
    QTimer timer_;
    std::map<double, std::function<void()>> actions_;
};

// The two screens on copies of sample databases, and what they showed.
class AppendScreens : public ::testing::Test {
protected:
    AppendScreens() {
        form1.Start();
        world.messages.onShow = [this](const ShownMessage& m) {
            shown.push_back(summary(m));
            barAtMessage.push_back(form2().ProgressBar1->value());
            pointerAtMessage.push_back(form2().MousePointer());
        };
    }

    screens::Form2& form2() { return form1.form2(); }

    // A writable copy of a sample database, under a name of its own.
    std::string copy(const std::string& fixturePath, const std::string& name) {
        return files.copy(fixture(fixturePath), name);
    }

    // The database selection screen as the user fills it, then "Next >".
    void name(const std::string& file1, const std::string& password1, const std::string& file2,
              const std::string& password2) {
        form1.Text1->setText(QString::fromStdString(file1));
        form1.Text2->setText(QString::fromStdString(password1));
        form1.Text3->setText(QString::fromStdString(file2));
        form1.Text4->setText(QString::fromStdString(password2));
        QTest::mouseClick(form1.PushButton2, Qt::LeftButton);
    }

    void pick(const QString& table1, const QString& table2) {
        select(form2().List1, table1);
        select(form2().List2, table2);
    }

    static void select(app::ListBox* list, const QString& table) {
        const auto found = list->findItems(table, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << table.toStdString() << " is not listed";
        list->setListIndex(list->row(found.first()));
    }

    void startAppending() { QTest::mouseClick(form2().PushButton2, Qt::LeftButton); }

    // "Done." for a plain message; "report 176: <first line>" for an error report.
    static std::string summary(const ShownMessage& m) {
        if (m.caption != app::kApplicationErrorCaption) return m.text.toStdString();
        const QString source = QString::fromUtf8(kAppendSource) + "at line ";
        const int at = m.text.indexOf(source);
        const QString number = at < 0 ? QStringLiteral("?") : m.text.mid(at + source.size()).section('\r', 0, 0);
        return "report " + number.toStdString() + ": " + m.text.section("\r\n", 0, 0).toStdString();
    }

    // The statement numbers of the error reports, in order.
    std::vector<int> reported() const {
        std::vector<int> numbers;
        for (const auto& s : shown)
            if (s.rfind("report ", 0) == 0) numbers.push_back(std::stoi(s.substr(7)));
        return numbers;
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> plain;
        for (const auto& s : shown)
            if (s.rfind("report ", 0) != 0) plain.push_back(s);
        return plain;
    }

    World world;
    screens::Form1 form1{world.services};
    TempDir files;
    std::vector<std::string> shown;
    std::vector<double> barAtMessage;
    std::vector<int> pointerAtMessage;
};

}  // namespace testsupport
