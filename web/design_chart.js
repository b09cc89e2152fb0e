// The plan designer's parts that need no page: the methods and their
// fields, the state in the URL, axis ticks, the curves' SVG and CSV.
// Everything here is a pure function of its arguments (node tests it).

// Each method: the /api/ endpoint of its computation, its fields (name is
// the command's long option, or a name of the page's own starting with
// "_"), and what follows it: "oc" draws the curves of the plan found.
// kind: "number", "slider" (a range with its number), "select", "flag".
// The two risk points most forms ask for, and the P axis and marks of a
// curve of a plan given as it is.
const RISK_FIELDS = [
      { name: "aql", label: "AQL", kind: "number", value: "0.01", step: "0.001" },
      { name: "alpha", label: "α (producer's risk)", kind: "number", value: "0.05", step: "0.01" },
      { name: "rql", label: "RQL", kind: "number", value: "0.06", step: "0.001" },
      { name: "beta", label: "β (consumer's risk)", kind: "number", value: "0.1", step: "0.01" },
];
const AXIS_FIELDS = [
      { name: "to", label: "P axis up to (empty: from RQL)", kind: "number", value: "",
        step: "0.01" },
      { name: "_aql", label: "Mark AQL", kind: "number", value: "0.01", step: "0.001" },
      { name: "_rql", label: "Mark RQL", kind: "number", value: "0.06", step: "0.001" },
];

export const METHODS = {
  "two-point": {
    title: "Two-point design (AQL, RQL)",
    endpoint: "design",
    fields: [
      ...RISK_FIELDS,
      { name: "lot-size", label: "Lot size N", kind: "number", value: "1000", step: "1" },
      { name: "distribution", label: "Model", kind: "select", value: "binomial",
        options: ["binomial", "hypergeometric", "poisson"] },
    ],
    then: "oc",
  },
  "ltpd": {
    title: "Dodge-Romig LTPD design",
    endpoint: "design",
    fields: [
      { name: "ltpd", label: "LTPD", kind: "number", value: "0.05", step: "0.001" },
      { name: "beta", label: "β (consumer's risk)", kind: "number", value: "0.1", step: "0.01" },
      { name: "process-average", label: "Process average", kind: "number", value: "0.01",
        step: "0.001" },
      { name: "lot-size", label: "Lot size N", kind: "number", value: "2000", step: "1" },
      { name: "distribution", label: "Model", kind: "select", value: "binomial",
        options: ["binomial", "hypergeometric", "poisson"] },
    ],
    then: "oc",
  },
  "aoql": {
    title: "Dodge-Romig AOQL design",
    endpoint: "design",
    fields: [
      { name: "aoql", label: "AOQL", kind: "number", value: "0.02", step: "0.001" },
      { name: "process-average", label: "Process average", kind: "number", value: "0.005",
        step: "0.001" },
      { name: "lot-size", label: "Lot size N", kind: "number", value: "1000", step: "1" },
      { name: "distribution", label: "Model", kind: "select", value: "binomial",
        options: ["binomial", "hypergeometric", "poisson"] },
    ],
    then: "oc",
  },
  "oc": {
    title: "OC of a plan",
    endpoint: "oc",
    fields: [
      { name: "sample-size", label: "n", kind: "slider", value: "50", min: 1, max: 500, step: 1 },
      { name: "accept", label: "c", kind: "slider", value: "2", min: 0, max: 50, step: 1 },
      { name: "_n2", label: "n₂ (second sample; 0: single)", kind: "slider", value: "0", min: 0,
        max: 500, step: 1 },
      { name: "_c2", label: "c₂ (cumulative)", kind: "slider", value: "4", min: 0, max: 50,
        step: 1 },
      { name: "lot-size", label: "Lot size N", kind: "number", value: "1000", step: "1" },
      { name: "distribution", label: "Model", kind: "select", value: "binomial",
        options: ["binomial", "hypergeometric", "poisson"] },
      ...AXIS_FIELDS,
    ],
  },
  "plan": {
    title: "Cheapest plan for a cost model",
    endpoint: "plan",
    fields: [
      { name: "pmin", label: "pmin", kind: "number", value: "0.10", step: "0.01" },
      { name: "pmax", label: "pmax", kind: "number", value: "0.40", step: "0.01" },
      { name: "lots-per-cycle", label: "Lots per cycle", kind: "number", value: "25", step: "1" },
      { name: "k1", label: "k1 (inspect a unit)", kind: "number", value: "2.00", step: "0.01" },
      { name: "k2", label: "k2 (an escaped nonconforming unit)", kind: "number", value: "8.00",
        step: "0.01" },
      { name: "lot-size", label: "Lot size N", kind: "number", value: "20", step: "1" },
      { name: "top", label: "Plans listed", kind: "number", value: "5", step: "1" },
      { name: "double", label: "Also double plans", kind: "flag", value: "" },
    ],
    then: "oc",
  },
  "posterior": {
    title: "A lot's P after a sample (beta prior)",
    endpoint: "posterior",
    fields: [
      { name: "sample-size", label: "n", kind: "slider", value: "50", min: 1, max: 1000, step: 1 },
      { name: "found", label: "d (found)", kind: "slider", value: "2", min: 0, max: 100, step: 1 },
      { name: "beta-prior", label: "Prior A,B", kind: "text", value: "1,20" },
      { name: "lot-size", label: "Lot size N", kind: "number", value: "1000", step: "1" },
      { name: "aql", label: "AQL", kind: "number", value: "0.01", step: "0.001" },
      { name: "rql", label: "RQL", kind: "number", value: "0.1", step: "0.001" },
      { name: "beta", label: "β (consumer's risk)", kind: "number", value: "0.1", step: "0.01" },
    ],
  },
  "variables": {
    title: "Variables plan: design",
    endpoint: "design",
    fixed: [["variables", ""]],
    fields: [
      { name: "sigma", label: "σ", kind: "select", value: "known", options: ["known", "unknown"] },
      ...RISK_FIELDS,
      { name: "_lot", label: "Lot size N (for AOQ, ATI)", kind: "number", value: "1000",
        step: "1" },
    ],
    then: "variables-oc",
  },
  "variables-oc": {
    title: "Variables plan: OC",
    endpoint: "oc",
    fixed: [["variables", ""]],
    fields: [
      { name: "sigma", label: "σ", kind: "select", value: "known", options: ["known", "unknown"] },
      { name: "sample-size", label: "n", kind: "slider", value: "15", min: 2, max: 200, step: 1 },
      { name: "k", label: "k", kind: "slider", value: "1.9", min: 0, max: 4, step: 0.01 },
      { name: "lot-size", label: "Lot size N", kind: "number", value: "1000", step: "1" },
      ...AXIS_FIELDS,
    ],
  },
  "sequential": {
    title: "Sequential design (Wald)",
    endpoint: "design",
    fixed: [["sequential", ""]],
    fields: [
      ...RISK_FIELDS,
    ],
    then: "sequential-oc",
  },
  "sequential-oc": {
    title: "Sequential plan: OC and ASN",
    endpoint: "oc",
    fixed: [["sequential", ""]],
    fields: [
      ...RISK_FIELDS,
      { name: "truncate", label: "Truncation (empty: 3 × single n)", kind: "number", value: "",
        step: "1" },
      { name: "to", label: "P axis up to (empty: from RQL)", kind: "number", value: "",
        step: "0.01" },
    ],
  },
  "csp1": {
    title: "CSP-1 design (continuous production)",
    endpoint: "design",
    fixed: [["csp1", ""]],
    fields: [
      { name: "aoql", label: "AOQL", kind: "number", value: "0.02", step: "0.001" },
      { name: "fraction", label: "f (fraction sampled)", kind: "slider", value: "0.1", min: 0.01,
        max: 0.99, step: 0.01 },
    ],
    then: "csp1-oc",
  },
  "csp1-oc": {
    title: "CSP-1 plan: AFI and AOQ",
    endpoint: "oc",
    fixed: [["csp1", ""]],
    fields: [
      { name: "clearance", label: "i (clearance number)", kind: "slider", value: "50", min: 1,
        max: 1000, step: 1 },
      { name: "fraction", label: "f (fraction sampled)", kind: "slider", value: "0.1", min: 0.01,
        max: 0.99, step: 0.01 },
      { name: "to", label: "P axis up to (empty: 0.5)", kind: "number", value: "", step: "0.01" },
    ],
  },
  "chain": {
    title: "Chain sampling ChSP-1: OC",
    endpoint: "oc",
    fields: [
      { name: "chain", label: "i (samples before)", kind: "slider", value: "3", min: 1, max: 20,
        step: 1 },
      { name: "sample-size", label: "n", kind: "slider", value: "20", min: 1, max: 500, step: 1 },
      { name: "lot-size", label: "Lot size N (empty: no AOQ, ATI)", kind: "number",
        value: "1000", step: "1" },
      ...AXIS_FIELDS,
    ],
  },
  "skip-lot": {
    title: "Skip-lot SkSP-2: OC",
    endpoint: "oc",
    fixed: [["skip-lot", ""]],
    fields: [
      { name: "clearance", label: "i (clearance number)", kind: "slider", value: "4", min: 1,
        max: 50, step: 1 },
      { name: "fraction", label: "f (fraction of lots)", kind: "slider", value: "0.25", min: 0.01,
        max: 0.99, step: 0.01 },
      { name: "sample-size", label: "n (reference plan)", kind: "slider", value: "50", min: 1,
        max: 500, step: 1 },
      { name: "accept", label: "c (reference plan)", kind: "slider", value: "1", min: 0, max: 50,
        step: 1 },
      ...AXIS_FIELDS,
    ],
  },
  "defects": {
    title: "Nonconformities per unit: design",
    endpoint: "design",
    axis: "u",
    fixed: [["defects", ""]],
    fields: [
      { name: "aql", label: "AQL (per unit)", kind: "number", value: "0.01", step: "0.001" },
      { name: "alpha", label: "α (producer's risk)", kind: "number", value: "0.05", step: "0.01" },
      { name: "rql", label: "RQL (per unit)", kind: "number", value: "0.06", step: "0.001" },
      { name: "beta", label: "β (consumer's risk)", kind: "number", value: "0.1", step: "0.01" },
      { name: "_lot", label: "Lot size N (for AOQ, ATI)", kind: "number", value: "1000",
        step: "1" },
    ],
    then: "defects-oc",
  },
  "defects-oc": {
    title: "Nonconformities per unit: OC",
    endpoint: "oc",
    axis: "u",
    fixed: [["defects", ""]],
    fields: [
      { name: "sample-size", label: "n (units)", kind: "slider", value: "50", min: 1, max: 500,
        step: 1 },
      { name: "accept", label: "c (nonconformities)", kind: "slider", value: "2", min: 0,
        max: 100, step: 1 },
      { name: "lot-size", label: "Lot size N (empty: no AOQ, ATI)", kind: "number",
        value: "1000", step: "1" },
      { name: "to", label: "u axis up to (empty: from RQL)", kind: "number", value: "",
        step: "0.01" },
      { name: "_aql", label: "Mark AQL", kind: "number", value: "0.01", step: "0.001" },
      { name: "_rql", label: "Mark RQL", kind: "number", value: "0.06", step: "0.001" },
    ],
  },
  "stages": {
    title: "Multi-stage design (least ASN)",
    endpoint: "design",
    fields: [
      { name: "stages", label: "K (stages)", kind: "slider", value: "3", min: 2, max: 7, step: 1 },
      ...RISK_FIELDS,
      { name: "lot-size", label: "Lot size N", kind: "number", value: "1000", step: "1" },
      { name: "distribution", label: "Model", kind: "select", value: "binomial",
        options: ["binomial", "hypergeometric", "poisson"] },
    ],
    then: "stages-oc",
  },
  "stages-oc": {
    title: "Multi-stage plan: OC and ASN",
    endpoint: "oc",
    fields: [
      { name: "sample-size", label: "n of each stage", kind: "text", value: "44,44,44" },
      { name: "accept", label: "c (cumulative)", kind: "text", value: "0,1,3" },
      { name: "reject", label: "r (cumulative)", kind: "text", value: "3,4,4" },
      { name: "lot-size", label: "Lot size N", kind: "number", value: "1000", step: "1" },
      { name: "distribution", label: "Model", kind: "select", value: "binomial",
        options: ["binomial", "hypergeometric", "poisson"] },
      ...AXIS_FIELDS,
    ],
  },
};

export const DEFAULT_METHOD = "two-point";

// The AQL and RQL a form's curves mark: its own marks, else the risks'
// points it is computed from.
export function marksOf(values) {
  const at = (mark, own) => {
    const text = values[mark] ?? values[own] ?? "";
    return text !== "" && Number(text) > 0 ? Number(text) : null;
  };
  return { aql: at("_aql", "aql"), rql: at("_rql", "rql") };
}

// The values of `method`'s fields: the defaults, then those of `given`.
export function fieldValues(method, given = {}) {
  const values = {};
  for (const field of METHODS[method].fields)
    values[field.name] = Object.hasOwn(given, field.name) ? String(given[field.name]) : field.value;
  return values;
}

// The page's state as the query of its URL: "m" the method, then each
// field that differs from its default (a flag that is off is "0").
export function encodeState(state) {
  const params = new URLSearchParams();
  params.set("m", state.method);
  for (const field of METHODS[state.method].fields) {
    const value = state.values[field.name];
    if (value !== undefined && value !== field.value) params.set(field.name, value);
  }
  return params.toString();
}

// The state a URL's query gives; unknown methods and names are left out.
export function decodeState(search) {
  const params = new URLSearchParams(search);
  const method = Object.hasOwn(METHODS, params.get("m") ?? "") ? params.get("m") : DEFAULT_METHOD;
  const given = {};
  for (const field of METHODS[method].fields)
    if (params.has(field.name)) given[field.name] = params.get(field.name);
  return { method, values: fieldValues(method, given) };
}

// The query parameters of `method`'s computation: its fixed ones, then
// each field the command takes; a flag on is an empty value, off is left out.
export function apiQuery(method, values) {
  const spec = METHODS[method];
  const params = new URLSearchParams();
  for (const [name, value] of spec.fixed ?? []) params.append(name, value);
  for (const field of spec.fields) {
    if (field.name.startsWith("_")) continue;
    const value = values[field.name];
    if (field.kind === "flag") {
      if (value === "1") params.append(field.name, "");
    } else if (value !== "") {
      params.append(field.name, value);
    }
  }
  if (spec.endpoint === "oc") {
    // A hundred steps up to the P asked for, or to past the RQL marked.
    // Nonconformities per unit may run past 1.
    const range = pRange(values.to !== "" ? Number(values.to) : null, marksOf(values).rql ?? NaN,
                         spec.axis === "u" ? 1000 : 1);
    params.set("to", String(range.to));
    params.set("step", String(range.step));
  }
  if (method === "oc" && Number(values._n2) > 0) {
    // A double plan: the second sample's size and the cumulative numbers,
    // the first stage rejecting at c2 + 1 as the second does.
    const r = String(Number(values._c2) + 1);
    params.set("sample-size", `${values["sample-size"]},${values._n2}`);
    params.set("accept", `${values.accept},${values._c2}`);
    params.set("reject", `${r},${r}`);
  }
  return params.toString();
}

// The P axis of an oc computation: up to `to` when given, else to a round
// number about 2.5 times `rql` (0.5 without one), in 100 steps.
export function pRange(to, rql, most = 1) {
  let top = to;
  if (!(top > 0)) {
    top = rql > 0 ? 2.5 * rql : 0.5;
    const power = 10 ** Math.floor(Math.log10(top));
    top = [1, 2, 2.5, 5, 10].map((m) => m * power).find((v) => v >= top * 0.999);
  }
  top = Math.min(most, top);
  const step = Number((top / 100).toPrecision(6));
  return { to: Number(top.toPrecision(6)), step };
}

// The oc computation that draws a plan found by a design or a plan search:
// [method, values] of the method that explores it.
// Null when the answer holds no plan.
export function planToExplore(method, values, result) {
  if (method === "sequential")
    return ["sequential-oc", fieldValues("sequential-oc", values)];
  if (method === "csp1")
    return result.i > 0 ? ["csp1-oc", fieldValues("csp1-oc", {
      clearance: result.i, fraction: values.fraction,
      to: String(pRange(null, 2 * (result.aoql_at ?? 0.1)).to) })] : null;
  if (method !== "plan" && (result.n === null || result.n === undefined)) return null;
  if (method === "plan" && !result.plans?.length) return null;
  if (method === "variables")
    return ["variables-oc", fieldValues("variables-oc", {
      sigma: values.sigma, "sample-size": result.n, k: Number(result.k.toFixed(4)),
      "lot-size": values._lot, _aql: values.aql, _rql: values.rql,
    })];
  if (method === "defects")
    return ["defects-oc", fieldValues("defects-oc", {
      "sample-size": result.n, accept: result.c, "lot-size": values._lot, _aql: values.aql,
      _rql: values.rql })];
  if (method === "stages")
    return ["stages-oc", fieldValues("stages-oc", {
      "sample-size": result.n.join(","), accept: result.c.join(","), reject: result.r.join(","),
      "lot-size": values["lot-size"], distribution: values.distribution, _aql: values.aql,
      _rql: values.rql })];
  if (method === "plan") {
    const best = result.plans?.[0];
    const doubled = result.double;
    const plan = doubled && best && doubled.expected_cost < best.expected_cost
      ? { "sample-size": doubled.n1, accept: doubled.c1, _n2: doubled.n2, _c2: doubled.c2 }
      : { "sample-size": best?.n ?? 1, accept: best?.c ?? 0, _n2: 0 };
    // The scenario's P runs from pmin to pmax: no AQL or RQL to mark.
    return ["oc", fieldValues("oc", { ...plan, "lot-size": values["lot-size"], _aql: "", _rql: "",
      to: String(pRange(null, Number(values.pmax) / 2).to) })];
  }
  return ["oc", fieldValues("oc", {
    "sample-size": result.n, accept: result.c, _n2: 0, "lot-size": values["lot-size"],
    distribution: values.distribution, _aql: values.aql ?? values["process-average"] ?? "",
    _rql: values.rql ?? values.ltpd ?? String(Number(result.p10?.toPrecision(3) ?? 0.1)),
  })];
}

// Round numbers for an axis from `low` to `high`: steps of 1, 2 or 5
// times a power of ten, about `count` of them, every tick within the range.
export function ticks(low, high, count = 5) {
  if (!(high > low) || !Number.isFinite(low) || !Number.isFinite(high)) return [low];
  const rough = (high - low) / Math.max(1, count);
  const power = 10 ** Math.floor(Math.log10(rough));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough * 0.999) ?? 10 * power;
  const first = Math.ceil(low / step - 1e-9);
  const values = [];
  for (let k = first; k * step <= high + step * 1e-9; ++k) values.push(round(k * step, step));
  return values;
}

// `value` rounded to the decimals of `step`, without the float's noise.
function round(value, step) {
  const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  return Number(value.toFixed(decimals));
}

// A tick's label: as few digits as its step needs.
export function tickLabel(value, step) {
  const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
  return value.toFixed(Math.min(decimals, 10));
}

// A number as the plan's table shows it: up to six significant digits.
export function shown(value) {
  if (value === null || value === undefined) return "–";
  if (typeof value !== "number") return String(value);
  if (Number.isInteger(value)) return String(value);
  return String(Number(value.toPrecision(6)));
}

// The curves of an oc answer: [{key, title}] for each column it has.
export const CURVES = [
  { key: "PA", title: "OC: probability of acceptance" },
  { key: "AOQ", title: "AOQ: average outgoing quality" },
  { key: "ATI", title: "ATI: average total inspection" },
  { key: "ASN", title: "ASN: average sample number" },
  { key: "AFI", title: "AFI: average fraction inspected" },
];

export function curvesOf(answer) {
  const first = answer?.points?.[0] ?? {};
  return CURVES.filter((curve) => Object.hasOwn(first, curve.key));
}

// The layout of every chart, in SVG user units.
// The label of a chart's x axis: P, or u for nonconformities per unit.
export function axisLabel(method) {
  return METHODS[method]?.axis === "u" ? "u (nonconformities per unit)"
    : "P (fraction nonconforming)";
}

export const FRAME = { width: 480, height: 300, left: 62, right: 16, top: 30, bottom: 44 };

// The value of `key` at P by linear interpolation between the points.
export function valueAt(points, key, p) {
  if (!points.length) return NaN;
  if (p <= points[0].P) return points[0][key];
  for (let k = 1; k < points.length; ++k) {
    if (p <= points[k].P) {
      const a = points[k - 1], b = points[k];
      const t = (p - a.P) / (b.P - a.P);
      return a[key] + t * (b[key] - a[key]);
    }
  }
  return points[points.length - 1][key];
}

function escapeXml(text) {
  return String(text).replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// The scales of a chart of `key` over the answer's points.
export function chartScales(points, key) {
  const ps = points.map((p) => p.P), vs = points.map((p) => p[key]);
  const xLow = Math.min(...ps), xHigh = Math.max(...ps);
  let yLow = 0, yHigh = Math.max(...vs);
  if (key === "PA" || key === "AFI") yHigh = 1;
  if (!(yHigh > yLow)) yHigh = yLow + 1;
  const xTicks = ticks(xLow, xHigh, 6), yTicks = ticks(yLow, yHigh, 5);
  // The axis ends on a round number at or above the largest value.
  const yStep = yTicks.length > 1 ? yTicks[1] - yTicks[0] : 1;
  if (yTicks[yTicks.length - 1] < yHigh - yStep * 1e-9) {
    yTicks.push(round(yTicks[yTicks.length - 1] + yStep, yStep));
    yHigh = yTicks[yTicks.length - 1];
  }
  const f = FRAME;
  const x = (p) => f.left + ((p - xLow) / (xHigh - xLow || 1)) * (f.width - f.left - f.right);
  const y = (v) => f.height - f.bottom - ((v - yLow) / (yHigh - yLow)) * (f.height - f.top - f.bottom);
  return { xLow, xHigh, yLow, yHigh, xTicks, yTicks, x, y };
}

// A whole chart of `key` as SVG text: frame, ticks with their values,
// the axes' labels, the curve, and the AQL and RQL marked (`marks`:
// [{p, label}]).  Presentation attributes only (no CSS), so that the file
// downloaded looks as the page does.
export function chartSvg(points, key, title, marks = [],
                         xLabel = "P (fraction nonconforming)") {
  const s = chartScales(points, key);
  const f = FRAME;
  const bottom = f.height - f.bottom, right = f.width - f.right;
  const parts = [];
  parts.push(`<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${f.width} ${f.height}" ` +
    `width="${f.width}" height="${f.height}" font-family="sans-serif" font-size="11" ` +
    `data-key="${key}" data-x-low="${s.xLow}" data-x-high="${s.xHigh}" ` +
    `data-y-low="${s.yLow}" data-y-high="${s.yHigh}">`);
  parts.push(`<rect width="${f.width}" height="${f.height}" fill="#ffffff"/>`);
  parts.push(`<text x="${f.width / 2}" y="18" text-anchor="middle" font-size="13" ` +
    `font-weight="bold">${escapeXml(title)}</text>`);
  const xStep = s.xTicks.length > 1 ? s.xTicks[1] - s.xTicks[0] : 1;
  const yStep = s.yTicks.length > 1 ? s.yTicks[1] - s.yTicks[0] : 1;
  for (const t of s.xTicks) {
    const x = s.x(t).toFixed(2);
    parts.push(`<line x1="${x}" y1="${f.top}" x2="${x}" y2="${bottom}" stroke="#e4e4e4"/>`);
    parts.push(`<line x1="${x}" y1="${bottom}" x2="${x}" y2="${bottom + 5}" stroke="#000"/>`);
    parts.push(`<text class="tick-x" x="${x}" y="${bottom + 17}" text-anchor="middle">` +
      `${tickLabel(t, xStep)}</text>`);
  }
  for (const t of s.yTicks) {
    const y = s.y(t).toFixed(2);
    parts.push(`<line x1="${f.left}" y1="${y}" x2="${right}" y2="${y}" stroke="#e4e4e4"/>`);
    parts.push(`<line x1="${f.left - 5}" y1="${y}" x2="${f.left}" y2="${y}" stroke="#000"/>`);
    parts.push(`<text class="tick-y" x="${f.left - 8}" y="${(Number(y) + 4).toFixed(2)}" ` +
      `text-anchor="end">${tickLabel(t, yStep)}</text>`);
  }
  parts.push(`<rect x="${f.left}" y="${f.top}" width="${right - f.left}" ` +
    `height="${bottom - f.top}" fill="none" stroke="#000"/>`);
  parts.push(`<text x="${(f.left + right) / 2}" y="${f.height - 6}" text-anchor="middle">` +
    `${escapeXml(xLabel)}</text>`);
  parts.push(`<text x="14" y="${(f.top + bottom) / 2}" text-anchor="middle" ` +
    `transform="rotate(-90 14 ${(f.top + bottom) / 2})">${escapeXml(key)}</text>`);
  for (const mark of marks) {
    if (!(mark.p >= s.xLow && mark.p <= s.xHigh)) continue;
    const x = s.x(mark.p).toFixed(2);
    const value = valueAt(points, key, mark.p);
    parts.push(`<line class="mark" x1="${x}" y1="${f.top}" x2="${x}" y2="${bottom}" ` +
      `stroke="#b03030" stroke-dasharray="4 3"/>`);
    parts.push(`<circle class="mark-point" cx="${x}" cy="${s.y(value).toFixed(2)}" r="3.5" ` +
      `fill="#b03030" data-p="${mark.p}" data-value="${value}"/>`);
    parts.push(`<text x="${(Number(x) + 4).toFixed(2)}" y="${f.top + 12}" fill="#b03030">` +
      `${escapeXml(mark.label)} ${shown(mark.p)}</text>`);
  }
  const line = points.map((p) => `${s.x(p.P).toFixed(2)},${s.y(p[key]).toFixed(2)}`).join(" ");
  parts.push(`<polyline class="curve" points="${line}" fill="none" stroke="#1f4e9a" ` +
    `stroke-width="2"/>`);
  parts.push(`<g class="pointer" visibility="hidden"><line x1="0" y1="${f.top}" x2="0" ` +
    `y2="${bottom}" stroke="#555"/><circle r="3.5" fill="#1f4e9a"/>` +
    `<text x="0" y="${f.top + 26}" font-size="11"></text></g>`);
  parts.push("</svg>");
  return parts.join("");
}

// The P of a pointer at `x` (in SVG units) on a chart over these points.
export function pAtX(points, x) {
  const s = chartScales(points, "PA");
  const f = FRAME;
  const t = (x - f.left) / (f.width - f.left - f.right);
  return Math.min(s.xHigh, Math.max(s.xLow, s.xLow + t * (s.xHigh - s.xLow)));
}

// The answer's points as CSV, the columns it has, full precision.
export function pointsCsv(points) {
  if (!points.length) return "";
  const keys = Object.keys(points[0]);
  return [keys.join(","), ...points.map((p) => keys.map((k) => String(p[k])).join(","))].join("\n") +
    "\n";
}
