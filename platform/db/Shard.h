#pragma once
// Sharding: a run splits the records of one data set over several processes
// (shard K of N takes the records whose number leaves K when divided by N),
// and the shards together hold each record once. One rule for every run
// that reads records: batches, printing and reports.

#include <string>

#include "platform/db/Db.h"
#include <kdx/Export.h>

KDX_PUBLIC_BEGIN
namespace kdx {

struct TShard {
    int Index = 0;
    int Count = 1;

    bool Contains(int RecNo) const { return RecNo % Count == Index; }
    // The number of the Nth record (from 1) of the shard in the whole.
    int RecordOf(int Nth) const { return (Index == 0 ? Count : Index) + (Nth - 1) * Count; }
    bool Whole() const { return Count == 1; }
    // "K/N", as messages and the command line write it.
    std::string Text() const { return std::to_string(Index) + "/" + std::to_string(Count); }
};

// The records of another data set that fall in a shard, read forward; the
// fields are the other's, of the same kinds, and it takes the other's name.
// Its record numbers count within the shard (TShard::RecordOf gives the
// other's). The source is opened with it and must outlive it.
class TShardDataSet : public TDataSet {
public:
    TShardDataSet(TDataSet& Source, TShard Part);
    ~TShardDataSet() override;

protected:
    void InternalOpen() override;
    bool InternalFetch(std::vector<TFieldValue>& Values) override;
    void InternalRewind() override;

private:
    TDataSet& FSource;
    TShard FPart;
    int FRead = 0;  // records of the source read since the start
};

}  // namespace kdx

KDX_PUBLIC_END
