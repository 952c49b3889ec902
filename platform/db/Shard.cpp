/*
 * Presents one shard of a source data set as a forward-only data set with the source's fields and
 * name. Each fetch steps the source, counting its records from 1 in FRead, and returns the first
 * whose count the shard contains, as text values with null flags. Rewinding clears the count, so
 * the next fetch restarts at the source's first record.
 */
#include "platform/db/Shard.h"

#include <memory>

namespace kdx {

TShardDataSet::TShardDataSet(TDataSet& Source, TShard Part) : TDataSet(nullptr), FSource(Source), FPart(Part) {
    SetUniDirectional(true);
    SetName(Source.Name());
}

TShardDataSet::~TShardDataSet() { Close(); }

void TShardDataSet::InternalOpen() {
    if (!FSource.Active()) FSource.Open();
    for (int i = 0; i < FSource.FieldCount(); ++i) {
        const TField& f = *FSource.Fields(i);
        if (f.DataType() == TFieldType::ftMemo)
            AddField(std::make_unique<TMemoField>(f.FieldName()));
        else if (f.IsBlob())
            AddField(std::make_unique<TBlobField>(f.FieldName(), f.DataType()));
        else
            AddField(std::make_unique<TField>(f.FieldName(), f.DataType()));
    }
    FRead = 0;
}

bool TShardDataSet::InternalFetch(std::vector<TFieldValue>& Values) {
    for (;;) {
        if (FRead == 0)
            FSource.First();
        else
            FSource.Next();
        if (FSource.Eof()) return false;
        // FRead is the source record number, so shard 1/3 returns source records 1, 4, 7 and shard
        // 0/3 returns 3, 6, 9.
        if (!FPart.Contains(++FRead)) continue;
        for (size_t i = 0; i < Values.size(); ++i) {
            const TField& f = *FSource.Fields(static_cast<int>(i));
            Values[i].Null = f.IsNull();
            Values[i].Data = f.AsString();
        }
        return true;
    }
}

void TShardDataSet::InternalRewind() { FRead = 0; }

}  // namespace kdx
