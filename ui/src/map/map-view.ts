// The map: a zoomable view of one dimension in block coordinates. It owns the
// map's lifecycle (zoom range and excursions, fitting the spawn, cave-mode
// zooms, following the player), the generator slot of the seed-based layers
// and the set of tile layers: each kind (in ./layers) says whether its layer
// is on and under which key, and a layer is rebuilt when its key changes.
// It also holds the layers of pins, routes and players, which follow the state.
//
// One MapView per page, created once a world or seed is open and kept for the
// page's life; it runs on the page's script thread.

import L from "leaflet";
import type { DataSource, RequestIds, SlotSet } from "../data/source";
import { dimensionId, type RegionChange } from "../data/types";
import { exploredBlockNear, gameBlockIn } from "../lib/coords";
import { toSeed } from "../lib/seed";
import { blockAtLatLng, latLngOfBlock } from "../lib/tiles";
import { mcVersionOf, worldFlagsOf } from "../lib/versions";
import { localPlayer } from "../state/local-player";
import { caveZoomMin, playerPositionIn, worldOf } from "../state/selectors";
import { memoryStore, type KeyValueStore } from "../state/storage";
import type { Store } from "../state/store";
import type { PageState } from "../state/types";
import type { GridTileLayer } from "./grid-layer";
import { BiomeLayer } from "./layers/biomes";
import { CarverLayer } from "./layers/carvers";
import { GridLinesLayer } from "./layers/grids";
import { GRID_PANE, type LayerContext, type TileLayerKind } from "./layers/layer-kind";
import { LocalDifficultyLayer } from "./layers/local-difficulty";
import { MarkerLayer } from "./layers/markers";
import { OreFeatureLayer } from "./layers/ore-features";
import { OreVeinLayer } from "./layers/ore-veins";
import { ReferenceLayers } from "./layers/reference-grids";
import { RegionOutlineLayer } from "./layers/regions";
import { SlimeLayer } from "./layers/slime";
import { staticOverlayLayers, type StaticOverlayLayer } from "./layers/static-overlays";
import { SurfaceLayer } from "./layers/surface";
import { PinLayer } from "./layers/pins";
import { PlayerLayer } from "./layers/players";
import { RouteLayer } from "./layers/routes";
import { GatewayLayer } from "./layers/gateways";
import { SpawnLayer } from "./layers/spawn";
import { StructureLayer } from "./layers/structures";
import { OverlayWorkerPool } from "./overlay-pool";
import type { RouteTimes } from "./route-times";
import type { TileWork } from "./tile-work";
import { EXTREME_MIN_ZOOM, MAX_ZOOM, MIN_ZOOM } from "./zoom";

/** What a map view works with; all of it belongs to the page. */
export interface MapServices {
  source: DataSource;
  store: Store;
  work: TileWork;
  requestIds: RequestIds;
  /** Browser storage (the dismissed structures); an in-memory store when absent. */
  storage?: KeyValueStore;
  /** Every route's legs and travel time. */
  routeTimes: RouteTimes;
}

interface ShownLayer {
  key: string;
  layer: GridTileLayer;
}

export class MapView {
  readonly map: L.Map;
  readonly biomes: BiomeLayer;
  readonly surface: SurfaceLayer;
  readonly regions: RegionOutlineLayer;
  readonly oreVeins: OreVeinLayer;
  readonly oreFeatures: OreFeatureLayer;
  readonly carvers: CarverLayer;
  /** An exported site's overlay tiles (ore veins, caves and ravines, local difficulty); off in the desktop build. */
  readonly staticOverlays: StaticOverlayLayer[];
  /** Block entities, entities and points of interest; created with the map. */
  readonly markers: MarkerLayer;
  /** Spawn chunks, forced chunks and the world border. */
  readonly references: ReferenceLayers;
  /** The user's pins. */
  readonly pins: PinLayer;
  /** Saved routes and the route being planned. */
  readonly routes: RouteLayer;
  /** The world's players, their respawn points and spawn radii. */
  readonly players: PlayerLayer;
  /** Predicted structures, End gateway links and the spawn markers; created with the map. */
  readonly structures: StructureLayer;
  readonly gateways: GatewayLayer;
  readonly spawn: SpawnLayer;
  /** Every layer kind, in the order their layers are added. */
  private readonly kinds: TileLayerKind[];
  private readonly shown = new Map<string, ShownLayer>();
  private readonly source: DataSource;
  private readonly store: Store;
  private slot: number | null = null;
  private slotInputs = "";
  private slotRequest = 0;
  private fittedSeed: string | null = null;
  private switched: Promise<void> = Promise.resolve();

  constructor(container: HTMLElement, services: MapServices) {
    this.source = services.source;
    this.store = services.store;
    const ctx: LayerContext = {
      source: services.source,
      store: services.store,
      work: services.work,
      requestIds: services.requestIds,
      pool: new OverlayWorkerPool(),
      slotSet: () => this.slotSet(),
      layer: (name) => this.layer(name),
    };
    this.biomes = new BiomeLayer(ctx);
    this.surface = new SurfaceLayer(ctx);
    this.regions = new RegionOutlineLayer(ctx);
    this.oreVeins = new OreVeinLayer(ctx);
    this.oreFeatures = new OreFeatureLayer(ctx);
    this.carvers = new CarverLayer(ctx);
    this.staticOverlays = staticOverlayLayers(ctx);
    this.kinds = [
      this.biomes,
      this.surface,
      this.regions,
      new GridLinesLayer(ctx),
      new SlimeLayer(ctx),
      this.oreVeins,
      this.oreFeatures,
      this.carvers,
      new LocalDifficultyLayer(ctx),
      ...this.staticOverlays,
    ];

    const s = this.store.getState();
    this.map = L.map(container, {
      crs: L.CRS.Simple,
      minZoom: MIN_ZOOM,
      maxZoom: MAX_ZOOM,
      zoomControl: false,
      attributionControl: true,
      wheelDebounceTime: 200,
      zoomSnap: 1,
      center: [0, 0],
      zoom: Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Math.round(s.view.zoom))),
      fadeAnimation: false,
    });
    this.map.attributionControl.setPrefix("Leaflet");
    this.followContainerSize(container);
    this.map.createPane(GRID_PANE).style.zIndex = "350";
    this.map.on("zoomend", () => {
      const z = this.map.getZoom();
      // The first zoom back inside the normal range ends an excursion below it.
      if (z >= MIN_ZOOM && this.map.getMinZoom() < MIN_ZOOM) this.map.setMinZoom(MIN_ZOOM);
      this.store.dispatch({ type: "SET_ZOOM", zoom: z });
    });
    const work = services.work;
    this.markers = new MarkerLayer(this.map, { source: this.source, store: this.store, queues: { blockEntity: work.blockEntity, entity: work.entity } });
    this.references = new ReferenceLayers(this.map, { source: this.source, store: this.store });
    this.pins = new PinLayer(this.map, this.store);
    this.routes = new RouteLayer(this.map, { store: this.store, times: services.routeTimes });
    this.players = new PlayerLayer(this.map, { flyTo: (x, z) => this.flyToBlock(x, z, Math.max(this.map.getZoom(), 3)) });
    const seedLayers = { source: this.source, store: this.store, storage: services.storage ?? memoryStore(), slotSet: () => this.slotSet() };
    this.structures = new StructureLayer(this.map, { ...seedLayers, queue: work.structure });
    this.gateways = new GatewayLayer(this.map, seedLayers);
    this.spawn = new SpawnLayer(this.map, seedLayers);
    this.store.subscribe((next, prev, action) => this.update(next, prev, action.type === "REGION_CHANGED" ? (action as RegionChange) : null));
    this.update(s, null, null);
  }

  /** The generator slot set, when a generator is set up for the current seed. */
  slotSet(): SlotSet | null {
    const s = this.store.getState();
    const seed = toSeed(s.world.seedData?.seed);
    if (this.slot === null || seed === null) return null;
    return {
      slot: this.slot,
      seed,
      dimensionId: dimensionId(s.world.dimension),
      worldFlags: worldFlagsOf(s.world.worldType),
      mcVersion: mcVersionOf(s.world.selectedVersion),
    };
  }

  /** The layer of a kind, while it is on the map. */
  layer(name: string): GridTileLayer | null {
    return this.shown.get(name)?.layer ?? null;
  }

  flyToBlock(x: number, z: number, zoom = this.map.getZoom()): void {
    this.map.setView(latLngOfBlock(x + 0.5, z + 0.5), zoom);
  }

  /**
   * The coordinate jump: the map flies to the block, and a pop-up kept open
   * whose place is still on the map is then moved wholly into it (the map
   * pans by the least needed), so that its close button stays in reach.
   */
  jumpToBlock(x: number, z: number, zoom: number): void {
    this.map.once("moveend", () => {
      this.map.eachLayer((layer) => {
        if (!(layer instanceof L.Popup) || !layer.isOpen()) return;
        const anchor = this.map.latLngToContainerPoint(layer.getLatLng()!);
        const size = this.map.getSize();
        if (anchor.x >= 0 && anchor.y >= 0 && anchor.x <= size.x && anchor.y <= size.y) layer.update();
      });
    });
    this.flyToBlock(x, z, zoom);
  }

  /** Centres the map on the player's block as shown in the current dimension, when there is one. */
  flyToPlayer(): void {
    const p = playerPositionIn(this.store.getState());
    if (p) this.flyToBlock(Math.floor(p.x), Math.floor(p.z));
  }

  /**
   * Switches to another dimension. When no player shows there and the view
   * holds none of its explored regions, the view then moves to the explored
   * block nearest the old centre as the game converts it (÷ 8 into the
   * Nether, × 8 out of it); a view moved meanwhile stays where it was put.
   */
  switchDimension(dimension: string): void {
    const from = this.store.getState().world.dimension;
    const c = this.map.getCenter();
    const centre = blockAtLatLng(c.lat, c.lng);
    this.store.dispatch({ type: "SET_DIMENSION", dimension });
    if (dimension !== from) this.switched = this.toExploredArea(from, dimension, centre);
  }

  /** Settles once the view has been placed after the latest dimension switch. */
  dimensionSwitched(): Promise<void> {
    return this.switched;
  }

  private async toExploredArea(from: string, to: string, centre: { x: number; z: number }): Promise<void> {
    const s = this.store.getState();
    const world = worldOf(s);
    if (!world || playerPositionIn(s) !== null) return;
    let regions: [number, number][];
    try {
      regions = await this.source.listRegions(world);
    } catch {
      return;
    }
    const now = this.store.getState();
    if (now.world.dimension !== to || now.world.worldDir !== world.worldDir) return;
    const c = this.map.getCenter();
    const here = blockAtLatLng(c.lat, c.lng);
    if (here.x !== centre.x || here.z !== centre.z) return;
    const b = this.map.getBounds();
    const view = { west: b.getWest() * 16, east: b.getEast() * 16, north: -b.getNorth() * 16, south: -b.getSouth() * 16 };
    const target = exploredBlockNear(view, regions, gameBlockIn(centre.x, centre.z, from, to));
    if (target) this.flyToBlock(target.x, target.z);
  }

  /** Lowers the map's minimum for one excursion below the normal range. */
  zoomTo(zoom: number): void {
    const z = Math.max(EXTREME_MIN_ZOOM, Math.min(MAX_ZOOM, Math.round(zoom)));
    if (z < this.map.getMinZoom()) this.map.setMinZoom(z);
    this.map.setZoom(z);
  }

  private update(s: PageState, prev: PageState | null, change: RegionChange | null): void {
    this.surface.cacheRules(s, prev);
    this.generatorSlot(s);
    this.fitSpawn(s);
    this.caveZoom(s, prev);
    this.followPlayer(s, prev);
    if (change) this.surface.regionChanged(s, change);
    this.showLayers(s);
    this.markers.sync(s, change);
    this.pins.sync(s);
    this.routes.sync(s);
    this.players.sync(s);
    this.syncSeedMarkers(s);
  }

  // ---- the generator slot of seed-based layers ----

  private generatorSlot(s: PageState): void {
    const seed = s.world.seedData?.seed ?? null;
    const inputs = seed === null ? "" : [seed, s.world.selectedVersion, s.world.dimension, s.world.worldType].join("|");
    if (inputs === this.slotInputs) return;
    this.slotInputs = inputs;
    this.slot = null;
    const request = ++this.slotRequest;
    const big = toSeed(seed);
    if (big === null) return;
    this.source
      .setupGenerator(big, mcVersionOf(s.world.selectedVersion), dimensionId(s.world.dimension), worldFlagsOf(s.world.worldType))
      .then(
        (slot) => {
          if (request !== this.slotRequest) return;
          this.slot = slot >= 0 ? slot : null;
          this.showLayers(this.store.getState());
          this.routes.sync(this.store.getState());
          this.syncSeedMarkers(this.store.getState());
        },
        (err) => {
          if (request === this.slotRequest) console.warn("zadidiva_setup_generator failed:", err);
        },
      );
  }

  // ---- the view ----

  /**
   * Every change of the container's size (the rail's panel opening or closing,
   * the toolbar wrapping onto more or fewer rows, the window) reaches the map,
   * which keeps the block at its centre; otherwise the map would keep drawing
   * and centring on its old size.
   */
  private followContainerSize(container: HTMLElement): void {
    if (typeof ResizeObserver === "undefined") return;
    new ResizeObserver(() => {
      const before = this.map.getSize();
      if (before.x === container.clientWidth && before.y === container.clientHeight) return;
      // Back onto the exact centre: Leaflet's own panning keeps it only to whole pixels.
      const centre = this.map.getCenter();
      this.map.invalidateSize({ pan: false });
      this.map.setView(centre, this.map.getZoom(), { reset: true } as L.ZoomPanOptions);
    }).observe(container);
  }

  private fitSpawn(s: PageState): void {
    const data = s.world.seedData;
    if (!data) return;
    const id = `${s.world.levelDatPath ?? "seed"}|${data.seed}|${s.world.worldLoadCount}`;
    if (id === this.fittedSeed) return;
    this.fittedSeed = id;
    // A pop-up of the world before closes first: nothing of it may move the new world's view.
    this.map.closePopup();
    const b = L.latLngBounds(latLngOfBlock(data.spawnX - 256, data.spawnZ - 256), latLngOfBlock(data.spawnX + 256, data.spawnZ + 256));
    this.map.fitBounds(b, { animate: false });
  }

  /** Entering cave mode (or changing its dimension or zoom range) outside its zooms jumps into them. */
  private caveZoom(s: PageState, prev: PageState | null): void {
    const v = s.view;
    if (!v.caveMode) return;
    const min = caveZoomMin(s);
    const changed =
      !prev ||
      !prev.view.caveMode ||
      prev.world.dimension !== s.world.dimension ||
      prev.view.caveZoomMinNether !== v.caveZoomMinNether ||
      prev.view.caveZoomMinOverworld !== v.caveZoomMinOverworld;
    const z = this.map.getZoom();
    if (changed && (z < min || z > MAX_ZOOM)) this.map.setZoom(Math.max(min, 7), { animate: false });
  }

  private followPlayer(s: PageState, prev: PageState | null): void {
    if (!s.world.followPlayer || !s.world.seedData) return;
    const d = localPlayer(s.world.seedData);
    const p = localPlayer(prev?.world.seedData);
    if (prev?.world.followPlayer && p && d && p.x === d.x && p.z === d.z) return;
    const pos = playerPositionIn(s);
    if (pos) this.flyToBlock(pos.x, pos.z);
  }

  // ---- layers ----

  /** Brings every kind's layer in line with the state: added, removed, rebuilt or only re-faded. */
  private showLayers(s: PageState): void {
    for (const kind of this.kinds) kind.sync?.(s);
    for (const kind of this.kinds) {
      const key = kind.key(s);
      const opacity = kind.opacity?.(s) ?? 1;
      const current = this.shown.get(kind.name);
      if (current && current.key === key) {
        current.layer.setOpacity(opacity);
        continue;
      }
      if (current) {
        this.map.removeLayer(current.layer);
        this.shown.delete(kind.name);
      }
      if (key === null) continue;
      const layer = kind.build(s);
      (layer.options as L.GridLayerOptions).className = `qm-layer-${kind.name}`;
      layer.setOpacity(opacity);
      layer.addTo(this.map);
      this.shown.set(kind.name, { key, layer });
    }
  }

  /** Structures, gateway links and spawn follow the state and the generator slot. */
  private syncSeedMarkers(s: PageState): void {
    this.structures.sync(s);
    this.gateways.sync(s);
    this.spawn.sync(s);
  }
}
