#!/usr/bin/env python3
"""Writes the demo desk the test risk server plays (demo.json beside this file).

    make-demo.py [--accounts N] [--positions N] [--out FILE]

Without options it writes demo.json itself: a main account, two levels of
agents, about fifty clients with funds and positions in a dozen ticking
instruments, working, waiting and filled orders, a server ban and a client
ban, a risk message every minute, settlement lines and history answers for
the last month, and return values for force-close, ban and lift. With
--accounts and --positions it grows the same desk (more agents and clients,
the positions spread over the clients) for measuring the program on a large
desk; the grown file goes to --out. The same seed gives the same file.
"""
import argparse
import datetime
import json
import os
import random

BROKER = "9999"
# The top of every account's id path: the company and the broker. The desk
# takes an account's level from its path (its parts less 3), so the main
# account is level 0 and each level below it one more.
PATH_TOP = "1|" + BROKER
LAST_DAY = datetime.date(2026, 12, 11)   # the last trading day the desk has settled

# id, name, multiplier, price tick, margin ratio, price, exchange
INSTRUMENTS = [
    ("rb2505", "螺纹钢2505", 10, 1, 0.12, 3450, "上海期货交易所"),
    ("hc2505", "热轧卷板2505", 10, 1, 0.12, 3580, "上海期货交易所"),
    ("cu2503", "沪铜2503", 5, 10, 0.10, 75120, "上海期货交易所"),
    ("al2503", "沪铝2503", 5, 5, 0.10, 20150, "上海期货交易所"),
    ("au2506", "黄金2506", 1000, 0.02, 0.14, 618.5, "上海期货交易所"),
    ("ag2506", "白银2506", 15, 1, 0.14, 7820, "上海期货交易所"),
    ("m2505", "豆粕2505", 10, 1, 0.10, 2950, "大连商品交易所"),
    ("y2505", "豆油2505", 10, 2, 0.10, 7620, "大连商品交易所"),
    ("i2505", "铁矿石2505", 100, 0.5, 0.15, 805, "大连商品交易所"),
    ("SR505", "白糖505", 10, 1, 0.09, 5890, "郑州商品交易所"),
    ("TA505", "PTA505", 5, 2, 0.09, 4960, "郑州商品交易所"),
    ("IF2503", "沪深300指数2503", 300, 0.2, 0.12, 3960, "中国金融期货交易所"),
]
SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董潘袁蔡蒋余于杜叶程魏苏吕丁任沈姚卢"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞宇浩然晨阳思雨嘉怡子轩梓涵"
REGIONS = ["华东", "华南", "华北", "西南", "东北", "西北", "华中"]
CITIES = ["上海", "广州", "北京", "杭州", "深圳", "南京", "苏州", "厦门", "福州", "天津", "济南",
          "成都", "重庆", "沈阳", "大连", "西安", "武汉", "长沙", "郑州", "宁波", "青岛"]


def trading_days(last, count):
    days, day = [], last
    while len(days) < count:
        if day.weekday() < 5:
            days.append(day)
        day -= datetime.timedelta(days=1)
    return list(reversed(days))


def ymd(day):
    return day.strftime("%Y%m%d")


def money(x):
    return round(x, 2)


def build(agent_count, branch_count, client_count, position_count, rng):
    accounts, funds, positions, settlements = [], [], [], []
    main = {"AcctID": "100001", "AcctName": "总部风控", "ParentAcctID": "", "BrokerID": BROKER,
            "BIDS": PATH_TOP + "|100001"}
    accounts.append(main)
    agents = []
    for a in range(agent_count):
        acct = "2%05d" % (a + 1)
        name = (REGIONS[a] if a < len(REGIONS) else "区域%d" % (a + 1)) + "代理"
        agents.append({"AcctID": acct, "AcctName": name, "ParentAcctID": "100001", "BrokerID": BROKER,
                       "BIDS": main["BIDS"] + "|" + acct})
    branches = []
    for b in range(branch_count):
        parent = agents[b % agent_count]
        acct = "3%05d" % (b + 1)
        city = CITIES[b] if b < len(CITIES) else "网点%d" % (b + 1)
        branches.append({"AcctID": acct, "AcctName": city + "营业部", "ParentAcctID": parent["AcctID"],
                         "BrokerID": BROKER, "BIDS": parent["BIDS"] + "|" + acct})
    clients = []
    for c in range(client_count):
        parent = branches[c % branch_count]
        acct = "8%05d" % (c + 1)
        name = rng.choice(SURNAMES) + rng.choice(GIVEN) + ("" if rng.random() < 0.4 else rng.choice(GIVEN))
        clients.append({"AcctID": acct, "AcctName": name, "ParentAcctID": parent["AcctID"], "BrokerID": BROKER,
                        "BIDS": parent["BIDS"] + "|" + acct})
    accounts += agents + branches + clients

    # Positions spread over the clients, each client's in distinct instruments and directions.
    held = {c["AcctID"]: [] for c in clients}
    per_client = [position_count // client_count + (1 if i < position_count % client_count else 0)
                  for i in range(client_count)]
    for client, count in zip(clients, per_client):
        combos = rng.sample([(i, d) for i in range(len(INSTRUMENTS)) for d in "23"], min(count, 2 * len(INSTRUMENTS)))
        for index, direction in combos:
            iid, _, mult, tick, ratio, price, _ = INSTRUMENTS[index]
            volume = rng.choice([1, 2, 3, 5, 8, 10, 15, 20, 30])
            today = rng.choice([0, 0, volume // 2, volume])
            open_price = price + tick * rng.randint(-40, 40)
            sign = 1 if direction == "2" else -1
            cost = open_price * volume * mult
            profit = sign * (price - open_price) * volume * mult
            margin = price * volume * mult * ratio
            position = {"InstrumentID": iid, "BrokerID": BROKER, "InvestorID": client["AcctID"],
                        "PosiDirection": direction, "HedgeFlag": "1", "PositionDate": "1", "Position": volume,
                        "TodayPosition": today, "PositionCost": money(cost), "OpenCost": money(cost),
                        "UseMargin": money(margin), "Commission": money(volume * 3.2),
                        "PositionProfit": money(profit)}
            positions.append(position)
            held[client["AcctID"]].append(position)

    # Funds: a client's margin and profit are its positions'; an agent's and
    # the main account's are their own house money.
    def fund(acct, margin, profit, commission, rich):
        pre = rng.choice([1, 1.5, 2, 3, 5, 8]) * 100000 * rich
        deposit = rng.choice([0, 0, 0, 50000, 100000]) * rich
        withdraw = rng.choice([0, 0, 0, 20000]) * rich
        close = money(rng.uniform(-0.02, 0.02) * pre)
        balance = pre + deposit - withdraw + close + profit - commission
        # A few clients run thin, so the desk has somebody to worry about.
        if margin > 0 and rng.random() < 0.12:
            balance = margin * rng.uniform(1.0, 1.08)
            pre = balance - deposit + withdraw - close - profit + commission
        # The net value as the desk works it out from the row: the equity
        # less the money moved in and out, a share.
        shares = money(pre)
        earned = money(pre) + close + money(profit) - money(commission)
        return {"BrokerID": BROKER, "AccountID": acct, "PreBalance": money(pre), "Deposit": money(deposit),
                "Withdraw": money(withdraw), "CurrMargin": money(margin), "Commission": money(commission),
                "CloseProfit": close, "PositionProfit": money(profit), "Available": money(balance - margin),
                "WithdrawQuota": money(max(balance - margin, 0) * 0.95), "Credit": 0,
                "Shares": shares, "NetValue": round(earned / shares, 4) if abs(shares) >= 1e-6 else 0}

    for acct in accounts:
        mine = held.get(acct["AcctID"], [])
        margin = sum(p["UseMargin"] for p in mine)
        profit = sum(p["PositionProfit"] for p in mine)
        commission = sum(p["Commission"] for p in mine)
        rich = 50 if acct is main else 10 if acct in agents or acct in branches else 1
        funds.append(fund(acct["AcctID"], margin, profit, commission, rich))
    return accounts, funds, positions, clients, agents, branches, held


def at_settlement(position):
    # The part of a position held at the last settlement (today's opens
    # were not), at that day's settlement price: the instrument's price,
    # which today's funds are worked out at too. None when all of it is
    # today's.
    volume = position["Position"] - position["TodayPosition"]
    if volume <= 0:
        return None
    _, _, mult, _, ratio, price, exchange = next(i for i in INSTRUMENTS if i[0] == position["InstrumentID"])
    sign = 1 if position["PosiDirection"] == "2" else -1
    cost = money(position["OpenCost"] * volume / position["Position"])
    return {"InstrumentID": position["InstrumentID"], "PosiDirection": position["PosiDirection"], "Volume": volume,
            "Cost": cost, "OpenPrice": round(cost / volume / mult, 2), "Price": price, "ExchangeID": exchange,
            "Profit": money(sign * (price * volume * mult - cost)), "Margin": money(price * volume * mult * ratio)}


def of_account_and_day(rows, owner):
    found = {}
    for row in rows:
        found.setdefault((row[owner], row["TradingDay"]), []).append(row)
    return found


def settlement_lines(accounts, funds, days, trades, transfers, settled):
    # Walked back from today's funds: the last day's closing balance is the
    # funds' previous balance, as the desk shows both. A day's money is its
    # trades' close profit and commission and its transfers; its position
    # profit and margin those of the positions held at its settlement. Only
    # the last day's are known: the accounts settled further back (the main
    # account and the agents) hold none.
    lines = []
    by_id = {f["AccountID"]: f for f in funds}
    traded = of_account_and_day(trades, "InvestorID")
    transferred = of_account_and_day(transfers, "AccountID")
    for acct in accounts:
        balance = by_id[acct["AcctID"]]["PreBalance"]
        walked = []
        for day in reversed(days):
            mine = traded.get((acct["AcctID"], ymd(day)), [])
            moved = sum((t["TradeAmount"] for t in transferred.get((acct["AcctID"], ymd(day)), [])), 0.0)
            held = settled.get(acct["AcctID"], []) if day == days[-1] else []
            close = money(sum((t["CloseProfit"] for t in mine), 0.0))
            commission = money(sum((t["Commission"] for t in mine), 0.0))
            position = money(sum((p["Profit"] for p in held), 0.0))
            margin = money(sum((p["Margin"] for p in held), 0.0))
            # The closing balance takes the closed trades; the held
            # positions' profit is in the equity only.
            pre = money(balance - moved - close + commission)
            walked.append({"TradingDay": ymd(day), "SettlementID": 1, "BrokerID": BROKER,
                           "InvestorID": acct["AcctID"], "SequenceNo": 0, "PreBalance": pre,
                           "Balance": money(balance), "Available": money(balance - margin),
                           "WithdrawQuota": money(max(balance - margin, 0) * 0.95), "CloseProfit": close,
                           "PositionProfit": position, "Commission": commission,
                           "Equity": money(balance + position), "CurrMargin": margin})
            balance = pre
        for seq, line in enumerate(reversed(walked), 1):
            line["SequenceNo"] = seq
            lines.append(line)
    return lines


def orders_of(clients, held, rng):
    orders, ref = [], 0

    def order(client, iid, direction, offset, price, volume, local, status, time, message, session):
        nonlocal ref
        ref += 1
        return {"BrokerID": BROKER, "InvestorID": client["AcctID"], "InstrumentID": iid, "OrderRef": str(ref),
                "Direction": direction, "CombOffsetFlag": offset, "LimitPrice": price,
                "VolumeTotalOriginal": volume, "OrderLocalID": local, "OrderStatus": status, "InsertTime": time,
                "FrontID": 1, "SessionID": session, "StatusMsg": message}

    statuses = [("0", "全部成交"), ("0", "全部成交"), ("0", "全部成交"), ("5", "已撤单"), ("1", "部分成交")]
    for n in range(24):
        client = clients[(n * 7) % len(clients)]
        iid, _, _, tick, _, price, _ = INSTRUMENTS[n % len(INSTRUMENTS)]
        status, message = statuses[n % len(statuses)]
        orders.append(order(client, iid, "0" if n % 2 else "1", "0" if n % 3 else "1",
                            round(price + tick * rng.randint(-10, 10), 2), rng.choice([1, 2, 5, 10]),
                            "%06d" % (n + 1), status, "%02d:%02d:%02d" % (9 + n % 5, (n * 7) % 60, (n * 13) % 60),
                            message, 100 + n))
    # Waiting orders; two accounts' exchange gave the same local order number.
    waiting = [(clients[1], "rb2505", "0", "0", 3420, 5, "000123", "21:05:11"),
               (clients[2], "m2505", "1", "1", 2985, 10, "000123", "21:06:40"),
               (clients[3], "au2506", "0", "0", 612.3, 2, "000124", "21:10:02"),
               (clients[4], "IF2503", "1", "0", 3985.4, 1, "000125", "09:31:27")]
    for n, (client, iid, direction, offset, price, volume, local, time) in enumerate(waiting):
        orders.append(order(client, iid, direction, offset, price, volume, local, "3", time, "未成交", 200 + n))
    return orders


def add_statement(statement, acct, day, opened, settlements, transfers, trades, held):
    # An account's settlement statement of a day: its funds are its
    # settlement line of that day (the settlement panel shows the same), its
    # money moved in and out that day's transfers, its trades that day's.
    line = next(l for l in settlements if l["InvestorID"] == acct and l["TradingDay"] == day)
    moved = [t for t in transfers if t["AccountID"] == acct and t["TradingDay"] == day]
    # Money as a fraction everywhere, so the report shows it with its decimals.
    statement["Settlement"].append(
        {"InvestorID": acct, "TradingDay": day, "PreBalance": float(line["PreBalance"]),
         "Balance": float(line["Balance"]), "Available": float(line["Available"]),
         "WithdrawQuota": float(line["WithdrawQuota"]), "WithdrawCredit": 0.0,
         "WithdrawCust": float(line["WithdrawQuota"]),
         "Deposit": float(money(sum(t["TradeAmount"] for t in moved if t["TradeAmount"] > 0))),
         "Withdraw": float(money(-sum(t["TradeAmount"] for t in moved if t["TradeAmount"] < 0))),
         "CloseProfit": float(line["CloseProfit"]), "PositionProfit": float(line["PositionProfit"]),
         "Commission": float(line["Commission"]), "DynamicProfit": float(line["Equity"]),
         "PreMargin": float(line["CurrMargin"])})
    statement["TransTrading"] += moved
    statement["TradRecord"] += [t for t in trades if t["InvestorID"] == acct and t["TradingDay"] == day]
    # Its positions are those its line was worked out from (`held`), all
    # opened on `opened`, before the day: yesterday's, with no commission of
    # the day.
    for p in held:
        statement["InvPstDetail"].append(
            {"InstrumentID": p["InstrumentID"], "BrokerID": BROKER, "InvestorID": acct, "HedgeFlag": "1",
             "Direction": "0" if p["PosiDirection"] == "2" else "1", "OpenDate": opened,
             "Volume": p["Volume"], "OpenPrice": p["OpenPrice"], "TradingDay": day, "ExchangeID": p["ExchangeID"],
             "Margin": p["Margin"], "ExchMargin": money(p["Margin"] * 0.9), "LastSettlementPrice": p["Price"],
             "SettlementPrice": p["Price"]})
        statement["InvPst"].append(
            {"InstrumentID": p["InstrumentID"], "BrokerID": BROKER, "InvestorID": acct,
             "PosiDirection": p["PosiDirection"], "HedgeFlag": "1", "PositionDate": "2", "Position": p["Volume"],
             "TodayPosition": 0, "YdPosition": p["Volume"], "TradingDay": day, "OpenCost": p["Cost"],
             "PositionCost": p["Cost"], "PositionProfit": p["Profit"], "UseMargin": p["Margin"], "Commission": 0.0,
             "PreSettlementPrice": p["Price"], "SettlementPrice": p["Price"]})


def history(clients, days, rng):
    trades = []
    for n in range(80):
        client = clients[rng.randrange(len(clients))]
        iid, _, mult, tick, _, price, _ = INSTRUMENTS[rng.randrange(len(INSTRUMENTS))]
        day = days[n * len(days) // 80]
        offset = rng.choice(["0", "1", "3"])
        volume = rng.choice([1, 2, 3, 5, 10])
        trades.append({"BrokerID": BROKER, "InvestorID": client["AcctID"], "InstrumentID": iid,
                       "TradingDay": ymd(day), "TradeDate": ymd(day),
                       "TradeTime": "%02d:%02d:%02d" % (rng.choice([9, 10, 13, 14, 21, 22]), rng.randrange(60),
                                                        rng.randrange(60)),
                       "Direction": rng.choice("01"), "OffsetFlag": offset,
                       "Price": round(price + tick * rng.randint(-60, 60), 2), "Volume": volume,
                       "Commission": money(volume * 3.2),
                       "CloseProfit": 0 if offset == "0" else money(rng.uniform(-3000, 3000))})
    transfers = []
    for n in range(18):
        day = days[n * len(days) // 18]
        acct = clients[rng.randrange(len(clients))]["AcctID"]
        amount = rng.choice([1, -1]) * rng.choice([20000, 50000, 100000, 200000])
        transfers.append({"TradeAmount": float(amount), "BrokerID": BROKER, "AccountID": acct,
                          "TradingDay": ymd(day), "InsertDT": day.isoformat() + "T%02d:%02d:00" % (8 + n % 8, n * 3),
                          "TID": "银期转账-%04d" % (n + 1), "CurrencyID": "CNY", "CreditAmount": 0})
    items = [(1, "风险度", "风险度超过 80%", "已短信提醒"), (2, "风险度", "风险度超过 90%", "已电话通知"),
             (3, "风险度", "风险度超过 100%，追加保证金", "客户已入金"), (3, "风控用户强平", "保证金不足，已强平", "")]
    messages = []
    for n in range(30):
        day = days[n * len(days) // 30]
        level, item, detail, remark = items[n % len(items)]
        messages.append({"MsgLevel": level, "InvestorID": clients[rng.randrange(len(clients))]["AcctID"],
                         "RiskItem": item, "RiskDetail": detail,
                         "InsertDT": day.isoformat() + "T%02d:%02d:00" % (9 + n % 6, (n * 11) % 60),
                         "SendFlag": 1, "RecvUser": "risk01", "Remarks": remark})
    instruments = [{"InstrumentID": iid, "InstrumentName": name, "VolumeMultiple": mult, "PriceTick": tick,
                    "IsTrading": 1, "LongMarginRatio": ratio, "ShortMarginRatio": ratio, "StrikePrice": 0}
                   for iid, name, mult, tick, ratio, _, _ in INSTRUMENTS]
    return {"9528": messages, "9529": transfers, "9530": trades, "9531": instruments}


def statements(accounts, clients, settled, settlements, answers, days):
    # The last day's statement of the main account and of the first client
    # (the server answers the asked account's own rows of the asked day).
    last = ymd(days[-1])
    statement = {"Settlement": [], "TransTrading": [], "TradRecord": [], "InvPstDetail": [], "InvPst": []}
    for acct in (accounts[0]["AcctID"], clients[0]["AcctID"]):
        add_statement(statement, acct, last, ymd(days[-3]), settlements, answers["9529"], answers["9530"],
                      settled.get(acct, []))
    return statement


def risk_pushes(clients, thin):
    # One risk message a minute, turning over three accounts; the first soon after the login.
    pushes = []
    texts = [(2, "风险度", "风险度超过 90%"), (3, "风险度", "风险度超过 100%，请追加保证金"),
             (1, "资金", "可用资金低于 5 万")]
    for n, (level, item, detail) in enumerate(texts):
        pushes.append({"afterMs": 10000 + 60000 * n, "everyMs": 180000, "times": 400,
                       "type": "onSubscribeRiskInfo", "record": "RiskInfo",
                       "fields": {"ID": n + 1, "Level": level, "AccountID": thin[n % len(thin)], "Item": item,
                                  "Details": detail}})
    # One message about a forced close, a few minutes in: the reminder
    # (window and sound) comes up once.
    pushes.append({"afterMs": 180000, "type": "onSubscribeRiskInfo", "record": "RiskInfo",
                   "fields": {"ID": len(texts) + 1, "Level": 3, "AccountID": thin[0], "Item": "风控用户强平",
                              "Details": "保证金不足，风控用户强平 2 手"}})
    return pushes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--accounts", type=int, default=0, help="accounts in all (default: the demo's)")
    parser.add_argument("--positions", type=int, default=0, help="positions in all (default: the demo's)")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo.json"))
    parser.add_argument("--seed", type=int, default=27)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    grown = args.accounts > 0
    total = args.accounts if grown else 56
    agents = 3 if not grown else max(3, total // 1000)
    branches = 5 if not grown else max(5, total // 100)
    clients = total - 1 - agents - branches
    if clients < 1:
        parser.error("--accounts: at least %d" % (agents + branches + 2))
    position_count = args.positions if args.positions > 0 else 2 * clients
    accounts, funds, positions, client_list, agent_list, branch_list, held = build(
        agents, branches, clients, position_count, rng)
    days = trading_days(LAST_DAY, 21)
    # The thin clients (little over their margin) are the ones the messages name.
    by_id = {f["AccountID"]: f for f in funds}
    thin = [c["AcctID"] for c in client_list
            if by_id[c["AcctID"]]["CurrMargin"] > 0 and by_id[c["AcctID"]]["Available"] < 0.1 * by_id[c["AcctID"]]["CurrMargin"]]
    thin = thin or [client_list[0]["AcctID"]]
    orders = orders_of(client_list, held, rng)
    bans = [{"AcctID": thin[0], "BrokerID": BROKER, "BanOpenType": 0, "Time": 1797037200000, "opCode": 0, "detail": 3},
            {"AcctID": client_list[5]["AcctID"], "BrokerID": BROKER, "BanOpenType": 1, "Time": 1797045600000,
             "opCode": 0, "detail": 0}]
    answers = history(client_list, days, rng)
    # Settlement lines: the last month for the main account and the agents,
    # the last day for everybody else (a grown desk keeps the last day only).
    settled = {acct: [s for s in map(at_settlement, mine) if s] for acct, mine in held.items()}
    upper = accounts[:1 + agents + branches]
    trades, transfers = answers["9530"], answers["9529"]
    settlements = settlement_lines(upper if not grown else [], funds, days, trades, transfers, settled) + \
        settlement_lines([a for a in accounts if a not in upper or grown], funds, days[-1:], trades, transfers, settled)
    answers = dict({"9527": statements(accounts, client_list, settled, settlements, answers, days)}, **answers)
    ids = [i[0] for i in INSTRUMENTS]
    scenario = {
        "session": "demo",
        "users": [{"user": "risk01", "password": "pw01", "result": {"CompanyID": 1, "UserID": 7, "RoleID": 1}}],
        "loginError": {"ID": 1, "Msg": "用户名或密码错误"},
        "accounts": accounts,
        "funds": funds,
        "positions": positions,
        "settlements": settlements,
        "orders": orders,
        "bans": bans,
        "history": answers,
        "returnValues": {"reqInputOrder": 0, "reqInputOrderBanOpen": 0, "reqRemoveBanOpen": 0},
        # Cancels, lifts and force closes change what the server answers next;
        # history answers keep the asked account's subtree and dates.
        "appliesActions": True,
        "filtersHistory": True,
        "market": {"credentials": {"broker": BROKER, "user": "md01", "password": "md-demo"},
                   "stream": {"instruments": ids, "perSecond": 2, "basePrice": 100,
                              "prices": {i[0]: {"base": i[5], "step": i[3]} for i in INSTRUMENTS}, "swing": 40}},
        "answers": [{"request": "reqQryMdInstruments", "type": "onQryMdInstruments", "record": "RiskInstruments",
                     "fields": {"Instruments": "|".join(ids)}}],
        "pushes": risk_pushes(client_list, thin) + [
            {"afterMs": 45000, "type": "onRtnOrder", "record": "CThostFtdcOrderField",
             "fields": dict(orders[-1], OrderStatus="0", StatusMsg="全部成交")},
            {"afterMs": 45000, "type": "onRtnTrad", "record": "CThostFtdcTradeField",
             "fields": {"BrokerID": BROKER, "InvestorID": orders[-1]["InvestorID"]}}],
    }
    with open(args.out, "w", encoding="utf-8") as out:
        if grown:
            json.dump(scenario, out, ensure_ascii=False, separators=(",", ":"))
        else:
            # One record a line: a person reads and edits the demo.
            out.write("{\n")
            keys = list(scenario)
            for n, key in enumerate(keys):
                value = scenario[key]
                comma = "," if n < len(keys) - 1 else ""
                if key == "history":
                    out.write('  "history": {\n')
                    out.write(",\n".join('    "%s": %s' % (k, json.dumps(v, ensure_ascii=False)) for k, v in value.items()))
                    out.write("\n  }%s\n" % comma)
                elif isinstance(value, list) and value and isinstance(value[0], dict):
                    out.write('  "%s": [\n' % key)
                    out.write(",\n".join("    " + json.dumps(v, ensure_ascii=False) for v in value))
                    out.write("\n  ]%s\n" % comma)
                else:
                    out.write('  "%s": %s%s\n' % (key, json.dumps(value, ensure_ascii=False), comma))
            out.write("}\n")
    print("%s: %d accounts, %d positions, %d orders" % (args.out, len(accounts), len(positions), len(orders)))


if __name__ == "__main__":
    main()
