# Reads a DXF back with ezdxf and prints what the export test checks, as JSON.
import json
import sys

import ezdxf

doc = ezdxf.readfile(sys.argv[1], encoding="utf-8")
auditor = doc.audit()
layers = [(layer.dxf.name, layer.dxf.color) for layer in doc.layers]
entities = []
for entity in doc.modelspace():
    kind = entity.dxftype()
    if kind == "POLYLINE":
        points = [[v.dxf.location.x, v.dxf.location.y] for v in entity.vertices]
        entities.append({"kind": kind, "layer": entity.dxf.layer, "closed": entity.is_closed, "points": points})
    elif kind == "TEXT":
        entities.append({"kind": kind, "layer": entity.dxf.layer, "text": entity.dxf.text,
                         "at": [entity.dxf.insert.x, entity.dxf.insert.y], "height": entity.dxf.height})
    else:
        entities.append({"kind": kind, "layer": entity.dxf.layer})
print(json.dumps({"errors": len(auditor.errors), "version": doc.dxfversion, "layers": layers,
                  "entities": entities}, ensure_ascii=True))
