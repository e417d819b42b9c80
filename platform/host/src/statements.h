// The statement parser: one object per statement, over the session and the token cursor.
#pragma once
#include <optional>
#include <string>

#include "session.h"

namespace ovhost {

// A CoordSys clause in a statement: a clause of its own, or the system of a table or window.
struct CoordClause {
    enum class Kind { Clause, Earth, Table, Window } kind = Kind::Clause;
    CoordSys system;
    Table *table = nullptr;
    Window *window = nullptr;
};

class Statements {
public:
    Statements(Session &s, TokenCursor &c);
    // Parses and runs the statement at the cursor.
    void Run1();

    // Clause and value helpers, shared with the map statements.
    ExprPtr Expression();
    Value Evaluate();
    double Number();
    std::string Text();
    std::string NumberText();
    Table &TableRef();
    std::string Name(std::string_view what);
    bool OnOff();
    XY PointPair();
    std::string Unit();
    CoordClause Clause();
    CoordSys SystemOf(const CoordClause &clause) const;
    Pen PenClause();
    Brush BrushClause();
    Font FontClause();
    Symbol SymbolClause();
    void Assign(const std::string &name, Value value);
    Column ColumnType(const std::string &name);
    static Value EmptyValue(const Column &col);
    static Value ColumnValue(const Column &col, const Value &v);

private:
    void SetStatement();
    void SetWindow();
    void SetMap();
    void Dim();
    void UnDim();
    void Create();
    void CreateTable();
    void CreatePoints();
    void Insert();
    void Metadata();
    void CheckMetadataWritable(const Table &t, const std::string &key);
    void Open();
    void Close();
    void Drop();
    void Select();
    void Fetch();
    void Commit();
    void Alter();
    void Delete();
    void Run();
    void Import();
    void Save();
    void Map();
    void Add();
    void Browse();

    Session &s_;
    TokenCursor &c_;
};

} // namespace ovhost
