#!/bin/sh
# Makes the georeferenced plan pictures of the site plan tests with gdal-bin, and beside
# each the geotransform that gdalinfo reads from it (run from this folder).
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

gdal_create -q -of GTiff -outsize 20 10 -bands 1 -ot Byte -burn 90 "$tmp/base.tif"

# Pixel scale and tie point: 0.1 m pixels, top-left corner at (1000, 2000.5).
gdal_translate -q -a_ullr 1000 2000.5 1002 1999.5 "$tmp/base.tif" scale_tie.tif

# A rotated geotransform (30 degrees, 0.5 m pixels) through a VRT: ModelTransformation.
cat > "$tmp/rotated.vrt" <<VRT
<VRTDataset rasterXSize="20" rasterYSize="10">
  <GeoTransform>5000, 0.4330127018922193, 0.25, 7000, 0.25, -0.4330127018922193</GeoTransform>
  <VRTRasterBand dataType="Byte" band="1">
    <SimpleSource><SourceFilename relativeToVRT="0">$tmp/base.tif</SourceFilename><SourceBand>1</SourceBand></SimpleSource>
  </VRTRasterBand>
</VRTDataset>
VRT
gdal_translate -q "$tmp/rotated.vrt" rotated.tif

# A PNG with a world file.
gdal_translate -q -of PNG -co WORLDFILE=YES -a_ullr 300 800 302 799 "$tmp/base.tif" "$tmp/plan.png"
gdalinfo -json "$tmp/plan.png" | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["geoTransform"]))' > plan.wld.geotransform.json
mv "$tmp/plan.wld" plan.wld

for f in scale_tie.tif rotated.tif; do
  gdalinfo -json "$f" | python3 -c 'import json,sys; print(json.dumps(json.load(sys.stdin)["geoTransform"]))' > "$f.geotransform.json"
done
